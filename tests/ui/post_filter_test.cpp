// The post-capture filter: rows lacking a text leave the display until Refresh.
#include "list_tools_test_support.h"
#include "ui/button_images.h"
#include "ui/command_ids.h"
#include "ui/context_menu.h"
#include "ui/post_capture_filtering.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Adds a driver for the filter dialog to the shared list fixture. A test calls loadMix and then
// filter, and reads the remaining packet numbers from the list; opened counts how often the dialog
// really came up.
struct PostFilterTest : ListToolsFixture, ::testing::Test
{
    int opened = 0;

    void filter(const QString &text, bool ok = true)
    {
        // The lambda is stored in runner and outlives this call, so text and ok are captured by
        // copy. A dialog of another type is rejected and not counted.
        runner = [=, this](QDialog &dialog) {
            auto *filtering = qobject_cast<CPostCaptureFiltering *>(&dialog);
            if (!filtering)
                return int(QDialog::Rejected);
            ++opened;
            filtering->filterEdit()->setText(text);
            (ok ? filtering->okButton() : filtering->cancelButton())->click();
            // The clicked button decides the result, so the command sees the same outcome as after
            // a user's click.
            return filtering->result();
        };
        command(ids::ID_POST_FILTER);
    }

    // Packets 1-3 UDP, TCP and ARP in turn, 3 and 8 from 10.9.9.9.
    void loadMix()
    {
        load({ Frame::Udp, Frame::Tcp, Frame::Marked, Frame::Arp, Frame::Udp, Frame::Tcp,
            Frame::Arp, Frame::Marked });
    }
};

TEST_F(PostFilterTest, KeepsOnlyRowsHoldingTheTextAndRefreshBringsThemBack)
{
    loadMix();
    filter(QStringLiteral("udp"));
    // The marked frames 3 and 8 are UDP as well, which is why they are kept beside 1 and 5.
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 3, 5, 8 }));
    EXPECT_TRUE(prompter->messages.empty());

    // Twice: the rows that hold both texts.
    filter(QStringLiteral("10.9.9.9"));
    EXPECT_EQ(numbers(), (std::vector<int> { 3, 8 }));

    filter(QStringLiteral("no such text"));
    EXPECT_EQ(model().rowCount(), 0);

    rebuild(); // what Refresh does
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
}

TEST_F(PostFilterTest, TheTextIsFoldedButNotTrimmed)
{
    loadMix();
    // The cells do not need to match in case. Blanks do count, as the second filter shows.
    filter(QStringLiteral("ARP"));
    EXPECT_EQ(numbers(), (std::vector<int> { 4, 7 }));
    rebuild();
    // Address cells end without a blank, and the comments hold no addresses.
    filter(QStringLiteral("10.9.9.9 "));
    EXPECT_EQ(model().rowCount(), 0);
}

TEST_F(PostFilterTest, EveryCellIsTested)
{
    loadMix();
    filter(QStringLiteral("8")); // No. 8 and the 192.168 addresses of the others
    EXPECT_EQ(model().rowCount(), 8);
    rebuild();
    filter(QStringLiteral("(54)")); // the TCP frames' length in the Timestamp cell
    EXPECT_EQ(numbers(), (std::vector<int> { 2, 6 }));
    // Filters add up, so the rows must be brought back first. Without this the next text would be
    // looked for in rows 2 and 6 only, and nothing would be left.
    rebuild();
    filter(QStringLiteral("00-aa-bb")); // ARP comments name the MAC addresses
    EXPECT_EQ(numbers(), (std::vector<int> { 4, 7 }));
}

TEST_F(PostFilterTest, AnEmptyTextOrCancelChangesNothing)
{
    loadMix();
    list().selectRow(2);
    filter(QString());
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(list().selectedRow(), 2);
    // This text would remove four rows if accepted, so eight remaining rows show that Cancel
    // discards it. The count of two proves that the dialog opened both times.
    filter(QStringLiteral("udp"), false);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(model().rowCount(), 8);
}

TEST_F(PostFilterTest, SortedRowsStaySortedAndTheSortStateStays)
{
    loadMix();
    emit list().horizontalHeader()->sectionClicked(4); // Protocol, ascending
    // Sorting runs as a job; reading the numbers earlier could catch the old order.
    dlg->jobs().waitUntilIdle();
    const std::vector<int> sorted = numbers();
    filter(QStringLiteral("192.168.5.")); // drops 3 and 8, from 10.9.9.9
    std::vector<int> expected;
    // The expected rows are the sorted ones without 3 and 8, so the check does not depend on how
    // the sort orders rows of equal protocol.
    for (int number : sorted) {
        if (number != 3 && number != 8)
            expected.push_back(number);
    }
    EXPECT_EQ(numbers(), expected);
    EXPECT_EQ(list().sortedColumn(), 4);
    EXPECT_TRUE(list().sortAscending());
}

TEST_F(PostFilterTest, TheHintRowIsFilteredLikeAnyRow)
{
    ASSERT_TRUE(model().isHintRowShown());
    filter(QStringLiteral("RIGHT CLICK"));
    EXPECT_EQ(model().rowCount(), 1);
    filter(QStringLiteral("udp"));
    // Filtering the hint row out leaves the list empty; the hint is not put back in its place.
    EXPECT_EQ(model().rowCount(), 0);
}

TEST(PostCaptureFilteringDialog, TextButtonsAndTooltips)
{
    CPostCaptureFiltering dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Post Capture Filtering"));
    EXPECT_EQ(dialog.okButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(dialog.okButton()->toolTip(), QStringLiteral("Accept Changes"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(dialog.cancelButton()->toolTip(), QStringLiteral("Cancel"));
    EXPECT_FALSE(dialog.okButton()->icon().isNull());
    EXPECT_FALSE(dialog.cancelButton()->icon().isNull());
    // OK agrees: a check mark, not Close's cross.
    const auto image = [](const QIcon &icon) {
        return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    EXPECT_NE(image(dialog.okButton()->icon()), image(QIcon(images::closeApp())));
    EXPECT_EQ(image(dialog.okButton()->icon()), image(QIcon(images::accept())));
    EXPECT_EQ(dialog.filterEdit()->maxLength(), 1024);
    EXPECT_TRUE(dialog.filterEdit()->text().isEmpty());
    dialog.filterEdit()->setText(QStringLiteral("  Mixed Case  "));
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.filterText(), QStringLiteral("  Mixed Case  "));
}

// The explanation names the command that undoes the filter by the caption
// the menu shows, and all of it fits its place.
TEST_F(PostFilterTest, TheExplanationNamesTheMenusRefreshCommandAndFits)
{
    CPostCaptureFiltering dialog;
    QLabel *explanation = nullptr;
    for (QLabel *label : dialog.findChildren<QLabel *>()) {
        if (label->text().startsWith(QStringLiteral("All entry rows")))
            explanation = label;
    }
    ASSERT_NE(explanation, nullptr);
    EXPECT_EQ(explanation->text(),
        QStringLiteral("All entry rows NOT containing this text will be deleted from the display. "
                       "They are not deleted from the capture database. Use Refresh Event List "
                       "from Working Packet Capture File to undo changes."));
    std::unique_ptr<QMenu> menu(buildEventListMenu(dlg.get()));
    QString refresh;
    for (QAction *action : menu->actions()) {
        if (action->data().toInt() == ids::ID_REFRESH)
            refresh = action->text();
    }
    ASSERT_FALSE(refresh.isEmpty());
    EXPECT_TRUE(explanation->text().contains(
        QStringLiteral("Use ") + refresh + QStringLiteral(" to undo")));
    EXPECT_LE(explanation->heightForWidth(explanation->width()), explanation->height());
}

} // namespace

TEST_F(PostFilterTest, RefusedWhileCapturingWithoutOpeningTheDialog)
{
    loadMix();
    dlg->holdCaptureMarkerForTests(true);
    filter(QStringLiteral("udp"));
    dlg->holdCaptureMarkerForTests(false);
    // The runner was installed but never called: the refusal comes before the dialog is created,
    // and the rows stay.
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->lastMessage(), "Sorry, cannot change display while capturing packets.");
    EXPECT_EQ(model().rowCount(), 8);
}
