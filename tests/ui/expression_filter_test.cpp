// Filtering the event list with a capture filter expression, and the
// capture's own expression added to the Capture Filtering choices.
#include "list_tools_test_support.h"

#include "capture/filter_program.h"
#include "capture/settings_store.h"
#include "ui/command_ids.h"
#include "ui/context_menu.h"
#include "ui/expression_dialog.h"
#include "ui/list_tools_texts.h"
#include "ui/main_menu_bar.h"
#include "ui/mru_combo_box.h"
#include "ui/post_capture_filtering.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

struct ExpressionFilterUiTest : ListToolsFixture, ::testing::Test
{
    int opened = 0;
    QStringList offered; // the drop-down list the last dialog showed
    QString shownFirst; // its edit field when it opened

    // Answers the expression dialogs with text and OK (or Cancel), and the
    // text filter's dialog with its own text.
    void answer(const QString &text, bool ok = true)
    {
        runner = [=, this](QDialog &dialog) {
            if (auto *filtering = qobject_cast<CPostCaptureFiltering *>(&dialog)) {
                filtering->filterEdit()->setText(text);
                filtering->accept();
                return filtering->result();
            }
            auto *asking = qobject_cast<CExpressionDialog *>(&dialog);
            if (!asking)
                return int(QDialog::Rejected);
            ++opened;
            offered.clear();
            for (int i = 0; i < asking->expressionBox()->count(); ++i)
                offered << asking->expressionBox()->itemText(i);
            shownFirst = asking->expressionBox()->currentText();
            asking->expressionBox()->setEditText(text);
            if (ok)
                asking->okButton()->click();
            else
                asking->reject();
            return asking->result();
        };
    }
    void filter(const QString &expression, bool ok = true)
    {
        answer(expression, ok);
        command(ids::ID_FILTER_EXPRESSION);
    }

    // Packets 3 and 8 from 10.9.9.9; 1, 3, 5, 8 UDP; 2, 6 TCP; 4, 7 ARP.
    void loadMix()
    {
        load({ Frame::Udp, Frame::Tcp, Frame::Marked, Frame::Arp, Frame::Udp, Frame::Tcp,
            Frame::Arp, Frame::Marked });
    }
    QStringList history() const
    {
        QSettings &store = settings::store();
        store.beginGroup(QStringLiteral("Expression MRU"));
        QStringList entries;
        for (int i = 1; i <= 25; ++i) {
            const QString entry = store.value(QStringLiteral("Query #%1").arg(i)).toString();
            if (!entry.isEmpty())
                entries << entry;
        }
        store.endGroup();
        return entries;
    }
};

TEST_F(ExpressionFilterUiTest, KeepsTheMatchingRowsCombinesWithTheTextFilterAndRefreshShowsAll)
{
    loadMix();
    filter(QStringLiteral("udp"));
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 3, 5, 8 }));
    EXPECT_TRUE(prompter->messages.empty());
    // The text filter narrows what the expression kept, and the other way round.
    answer(QStringLiteral("10.9.9.9"));
    command(ids::ID_POST_FILTER);
    EXPECT_EQ(numbers(), (std::vector<int> { 3, 8 }));
    rebuild();
    answer(QStringLiteral("192.168.5."));
    command(ids::ID_POST_FILTER);
    filter(QStringLiteral("tcp or arp"));
    EXPECT_EQ(numbers(), (std::vector<int> { 2, 4, 6, 7 }));
    auto *label = qobject_cast<QLabel *>(dlg->control(ids::IDC_EVENT_LIST_LABEL));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Event List (4 of 8 packets shown)"));

    // No match: the list empties, as the text filter's does.
    filter(QStringLiteral("icmp"));
    EXPECT_EQ(model().rowCount(), 0);
    command(ids::ID_REFRESH);
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(label->text(), QStringLiteral("Event List"));
    EXPECT_EQ(history(),
        (QStringList {
            QStringLiteral("icmp"), QStringLiteral("tcp or arp"), QStringLiteral("udp") }));
}

TEST_F(ExpressionFilterUiTest, ASortedListStaysSorted)
{
    loadMix();
    emit list().horizontalHeader()->sectionClicked(4); // Protocol, ascending
    dlg->jobs().waitUntilIdle();
    const std::vector<int> sorted = numbers();
    filter(QStringLiteral("not src host 10.9.9.9"));
    std::vector<int> expected;
    std::copy_if(sorted.begin(), sorted.end(), std::back_inserter(expected),
        [](int n) { return n != 3 && n != 8; });
    EXPECT_EQ(numbers(), expected);
    EXPECT_EQ(list().sortedColumn(), 4);
    EXPECT_TRUE(list().sortAscending());
}

TEST_F(ExpressionFilterUiTest, ABadExpressionSaysLibpcapsReasonAndChangesNothing)
{
    loadMix();
    list().selectRow(2);
    std::string reason;
    ASSERT_FALSE(capture::FilterProgram::compile("udp port eighty", DLT_EN10MB, 65536, &reason));
    filter(QStringLiteral("udp port eighty"));
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(prompter->lastMessage(),
        QString::fromUtf8(listtexts::kExpressionRefused).arg(QString::fromStdString(reason)));
    EXPECT_TRUE(prompter->lastMessage().contains(QStringLiteral("eighty")));
    EXPECT_EQ(model().rowCount(), 8);
    EXPECT_EQ(list().selectedRow(), 2);
    EXPECT_TRUE(history().isEmpty()); // a refused expression is not remembered

    // An empty expression and Cancel change nothing either.
    prompter->messages.clear();
    filter(QString());
    filter(QStringLiteral("udp"), false);
    EXPECT_EQ(opened, 3);
    EXPECT_EQ(model().rowCount(), 8);
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(ExpressionFilterUiTest, CancellingTheJobLeavesTheListAsItWas)
{
    std::vector<TestPacket> packets;
    for (int i = 0; i < 3000; ++i)
        packets.push_back(
            TestPacket { listFrame(i % 3 == 0 ? Frame::Tcp : Frame::Udp, 1 + i % 250) });
    writeFile(paths.workingCapturePath, buildSavefile(packets));
    rebuild();
    emit list().horizontalHeader()->sectionClicked(2);
    dlg->jobs().waitUntilIdle();
    list().selectRow(1000);
    const std::vector<std::uint32_t> before = model().rowOrder();
    answer(QStringLiteral("tcp"));
    dlg->onCommand(ids::ID_FILTER_EXPRESSION);
    ASSERT_TRUE(dlg->jobs().isBusy());
    dlg->jobs().cancel();
    dlg->jobs().waitUntilIdle();
    EXPECT_EQ(model().rowOrder(), before);
    EXPECT_EQ(list().selectedRow(), 1000);
    EXPECT_EQ(list().sortedColumn(), 2);
    // Not cancelled, the same command keeps a third of the rows.
    filter(QStringLiteral("tcp"));
    EXPECT_EQ(model().rowCount(), 1000);
}

TEST_F(ExpressionFilterUiTest, TheCaptureFilterIsOfferedFirstAndOtherCommandsFeedTheHistory)
{
    loadMix();
    filter(QStringLiteral("arp"));
    EXPECT_TRUE(offered.isEmpty()); // nothing yet: no history, no capture filter
    rebuild();
    // An expression handed over by another command lands in the history.
    EXPECT_TRUE(dlg->filterWithExpression(QStringLiteral(" udp and host 10.9.9.9 ")));
    dlg->jobs().waitUntilIdle();
    EXPECT_EQ(numbers(), (std::vector<int> { 3, 8 }));
    EXPECT_FALSE(dlg->filterWithExpression(QStringLiteral("host")));
    EXPECT_EQ(prompter->messages.size(), 1u);
    EXPECT_EQ(numbers(), (std::vector<int> { 3, 8 }));
    rebuild();

    // The capture filter the checkboxes compile to comes first, once.
    static_cast<QCheckBox *>(dlg->control(ids::IDC_FILTER_BY_PORT))->setChecked(true);
    static_cast<QLineEdit *>(dlg->control(ids::IDC_PORT))->setText(QStringLiteral("53"));
    filter(QStringLiteral("port 53"));
    EXPECT_EQ(offered,
        (QStringList { QStringLiteral("port 53"), QStringLiteral("udp and host 10.9.9.9"),
            QStringLiteral("arp") }));
    EXPECT_EQ(shownFirst, QStringLiteral("port 53"));
    EXPECT_EQ(numbers(), (std::vector<int> { 1, 3, 5, 8 }));
    filter(QStringLiteral("port 53"));
    EXPECT_EQ(offered,
        (QStringList { QStringLiteral("port 53"), QStringLiteral("udp and host 10.9.9.9"),
            QStringLiteral("arp") }));
}

TEST_F(ExpressionFilterUiTest, RefusedWhileCapturingWithoutOpeningTheDialog)
{
    loadMix();
    dlg->holdCaptureMarkerForTests(true);
    filter(QStringLiteral("udp"));
    EXPECT_FALSE(dlg->filterWithExpression(QStringLiteral("udp")));
    dlg->holdCaptureMarkerForTests(false);
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(prompter->messages.size(), 2u);
    EXPECT_EQ(prompter->lastMessage(), "Sorry, cannot change display while capturing packets.");
    EXPECT_EQ(model().rowCount(), 8);
}

TEST_F(ExpressionFilterUiTest, WithoutACaptureTheHintRowGoes)
{
    ASSERT_TRUE(model().isHintRowShown());
    filter(QStringLiteral("port 7 and"));
    EXPECT_EQ(prompter->messages.size(), 1u); // checked all the same
    EXPECT_EQ(model().rowCount(), 1);
    filter(QStringLiteral("udp"));
    EXPECT_EQ(model().rowCount(), 0);
}

TEST_F(ExpressionFilterUiTest, TheCaptureExpressionIsCheckedKeptAndJoinedToTheChoices)
{
    auto *group = dlg->findChild<QGroupBox *>();
    ASSERT_NE(group, nullptr);
    static_cast<QCheckBox *>(dlg->control(ids::IDC_FILTER_BY_PORT))->setChecked(true);
    static_cast<QLineEdit *>(dlg->control(ids::IDC_PORT))->setText(QStringLiteral("443"));
    EXPECT_EQ(group->toolTip(), QStringLiteral("port 443"));

    answer(QStringLiteral("tcp[tcpflags] & tcp-syn != 0 and"));
    command(ids::ID_CAPTURE_EXPRESSION);
    ASSERT_EQ(prompter->messages.size(), 1u);
    EXPECT_TRUE(prompter->lastMessage().startsWith(
        QString::fromUtf8(listtexts::kExpressionRefused).section(u'\n', 0, 0)));
    EXPECT_EQ(dlg->captureSettings().filterExpression, "");

    answer(QStringLiteral("  tcp[tcpflags] & tcp-syn != 0  "));
    command(ids::ID_CAPTURE_EXPRESSION);
    EXPECT_EQ(dlg->captureSettings().filterExpression, "tcp[tcpflags] & tcp-syn != 0");
    EXPECT_EQ(group->toolTip(), QStringLiteral("(port 443) and (tcp[tcpflags] & tcp-syn != 0)"));
    // Kept at once, and offered again next time.
    EXPECT_EQ(settings::store().value(QStringLiteral("Settings/filterExpression")).toString(),
        QStringLiteral("tcp[tcpflags] & tcp-syn != 0"));
    answer(QString());
    command(ids::ID_CAPTURE_EXPRESSION);
    EXPECT_EQ(shownFirst, QStringLiteral("tcp[tcpflags] & tcp-syn != 0"));
    // Emptied: none.
    EXPECT_EQ(dlg->captureSettings().filterExpression, "");
    EXPECT_EQ(group->toolTip(), QStringLiteral("port 443"));

    // The next start of the window reads it back.
    answer(QStringLiteral("not arp"));
    command(ids::ID_CAPTURE_EXPRESSION);
    dlg.reset();
    dlg = std::make_unique<CTidewellDlg>(paths, capture::InterfaceTable {});
    EXPECT_EQ(dlg->captureSettings().filterExpression, "not arp");
}

TEST_F(ExpressionFilterUiTest, BothCommandsAreInTheMenus)
{
    std::unique_ptr<QMenu> menu(buildEventListMenu(dlg.get()));
    QList<int> commands;
    for (QAction *action : menu->actions())
        commands << action->data().toInt();
    EXPECT_EQ(
        commands.indexOf(ids::ID_FILTER_EXPRESSION), commands.indexOf(ids::ID_POST_FILTER) + 1);
    EXPECT_EQ(
        commands.indexOf(ids::ID_CAPTURE_EXPRESSION), commands.indexOf(ids::ID_REMOTE_CAPTURE) + 1);
    QAction *filterItem = dlg->mainMenuBar()->action(ids::ID_FILTER_EXPRESSION);
    QAction *captureItem = dlg->mainMenuBar()->action(ids::ID_CAPTURE_EXPRESSION);
    ASSERT_NE(filterItem, nullptr);
    ASSERT_NE(captureItem, nullptr);
    EXPECT_EQ(filterItem->text(), QStringLiteral("Filter with an Expression..."));
    EXPECT_EQ(captureItem->text(), QStringLiteral("Capture Filter Expression..."));
    // The menu bar's item runs the command.
    loadMix();
    answer(QStringLiteral("arp"));
    filterItem->trigger();
    dlg->jobs().waitUntilIdle();
    EXPECT_EQ(numbers(), (std::vector<int> { 4, 7 }));
}

} // namespace
