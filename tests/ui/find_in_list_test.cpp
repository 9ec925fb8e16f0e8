// Find text in the event list: the two find dialogs and F3.
#include "list_tools_test_support.h"
#include "ui/command_ids.h"
#include "ui/find_dialog.h"
#include "ui/find_in_column.h"
#include "ui/mru_combo_box.h"
#include "eventlist/search_blanks.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>


using namespace testsupport;

namespace {

// Drives the event list's text search through its commands and checks the two dialogs on their
// own. A test loads rows, scripts the next dialog with answer(), sends a find command and then
// reads the selected row and the recorded messages. The dialogs and F3 share state that outlives a
// command: the search text, the column and the place where the last search stopped, so the order
// of calls in a test decides its result. A dialog search that fails shows this text, while an F3
// that fails stays silent.
const QString kNotFound = QStringLiteral("Could not find the search text.");

struct FindTest : ListToolsFixture, ::testing::Test
{
    int opened = 0; // find dialogs run
    // Starts at -2 because -1 is a real answer of columnChoice(): no radio button is chosen.
    int lastChoiceShown = -2; // the radio preset the column dialog opened with
    QString firstHistoryEntry; // what the edit field showed on opening

    // The next find dialogs get this text (and column choice) and OK, or Cancel.
    void answer(const QString &text, int choice = -1, bool ok = true)
    {
        // The lambda copies text, choice and ok, since it runs later, inside the command that
        // opens the dialog. It stays in place for further dialogs until the next answer() replaces
        // it.
        runner = [=, this](QDialog &dialog) {
            auto *find = qobject_cast<CFind *>(&dialog);
            if (!find)
                return int(QDialog::Rejected);
            ++opened;
            firstHistoryEntry = find->findText()->currentText();
            if (auto *inColumn = qobject_cast<CFindInColumn *>(find)) {
                lastChoiceShown = inColumn->columnChoice();
                // A negative choice leaves the dialog's preset, so OK then searches the preset
                // column.
                if (choice >= 0)
                    inColumn->setColumnChoice(choice);
            }
            if (!ok) {
                find->reject();
                return find->result();
            }
            find->findText()->setEditText(text);
            find->accept();
            return find->result();
        };
    }
    void findAny(const QString &text) { answer(text), command(ids::ID_FIND_ANY_COLUMN); }
    void findInColumn(const QString &text, int choice)
    {
        answer(text, choice), command(ids::ID_FIND_IN_COLUMN);
    }
    // Gives the row selected after the command. That is still the old row when F3 found nothing,
    // and -1 when no row is selected.
    int f3()
    {
        command(ids::ID_FIND_NEXT);
        return list().selectedRow();
    }

    // Ten rows; rows 2 and 7 come from 10.9.9.9.
    void loadTen()
    {
        load({ Frame::Udp, Frame::Tcp, Frame::Marked, Frame::Arp, Frame::Udp, Frame::Tcp,
            Frame::Udp, Frame::Marked, Frame::Arp, Frame::Udp });
    }
};

TEST_F(FindTest, FindFirstThenF3WalksTheMatchesAndStartsOver)
{
    loadTen();
    findAny(QStringLiteral("10.9.9.9"));
    EXPECT_EQ(list().selectedRow(), 2);
    EXPECT_TRUE(prompter->messages.empty());
    EXPECT_EQ(f3(), 7);
    // Past the last match: nothing new is selected and nothing is said.
    EXPECT_EQ(f3(), 7);
    EXPECT_TRUE(prompter->messages.empty());
    // The silent miss made the search start over, so row 2 comes up again.
    EXPECT_EQ(f3(), 2);
    EXPECT_EQ(f3(), 7);
}

TEST_F(FindTest, CaseIsIgnoredOnBothSides)
{
    loadTen();
    findAny(QStringLiteral("tcp"));
    EXPECT_EQ(list().selectedRow(), 1);
    findInColumn(QStringLiteral("aRp"), 3); // Protocol
    EXPECT_EQ(list().selectedRow(), 3);
    EXPECT_EQ(f3(), 8);
}

// The column dialog offers columns 1 to 5, so a text found just in column 0 is out of its reach.
// Twelve rows are numbered up to 12, which puts the text in row 11.
TEST_F(FindTest, TheColumnDialogSearchesOnlyItsColumn)
{
    std::vector<TestPacket> packets(12, TestPacket { listFrame(Frame::Udp, 3) });
    writeFile(paths.workingCapturePath, buildSavefile(packets));
    rebuild();
    // "12" is only in the "No." cell of the last row.
    for (int column = 1; column < 6; ++column) {
        // Guards the premise: a timestamp or an address that happened to hold 12 would give the
        // searches below a match.
        for (const QString &cell : this->column(column))
            ASSERT_FALSE(cell.contains(QStringLiteral("12"))) << column;
    }
    for (int choice = 0; choice < 5; ++choice) {
        prompter->messages.clear();
        findInColumn(QStringLiteral("12"), choice);
        ASSERT_EQ(prompter->messages.size(), 1u) << choice;
        EXPECT_EQ(prompter->lastMessage(), kNotFound);
    }
    prompter->messages.clear();
    findAny(QStringLiteral("12"));
    EXPECT_EQ(list().selectedRow(), 11);
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(FindTest, SourceIpFindsAddressesAndCommentsDoNotHoldThem)
{
    loadTen();
    findInColumn(QStringLiteral("10.9.9.9"), 1);
    EXPECT_EQ(list().selectedRow(), 2);
    prompter->messages.clear();
    findInColumn(QStringLiteral("10.9.9.9"), 4);
    EXPECT_EQ(prompter->lastMessage(), kNotFound);
}

TEST_F(FindTest, TheColumnDialogOpensOnTheLastColumnOrTimestamp)
{
    loadTen();
    findInColumn(QStringLiteral("udp"), -1);
    EXPECT_EQ(lastChoiceShown, 0); // any column: "Timestamp"
    findInColumn(QStringLiteral("udp"), 3);
    // The preset is read as the dialog opens, so it takes one more opening to see what the search
    // before it left.
    findInColumn(QStringLiteral("udp"), -1);
    EXPECT_EQ(lastChoiceShown, 3);
    // A Cancel keeps the column.
    answer(QString(), -1, false);
    command(ids::ID_FIND_IN_COLUMN);
    findInColumn(QStringLiteral("udp"), -1);
    EXPECT_EQ(lastChoiceShown, 3);
}

TEST_F(FindTest, AfterAFailedColumnSearchF3StartsAtRowOne)
{
    loadTen();
    findInColumn(QStringLiteral("10.9.9.9"), 4); // not in Comments
    EXPECT_EQ(prompter->lastMessage(), kNotFound);
    // The same column and text over a list where rows 0 and 1 hold it.
    load({ Frame::Udp, Frame::Udp, Frame::Tcp });
    // Set directly and in lower case, the form in which a dialog search leaves it. The column is
    // still Comments from the failed search.
    listsearch::listSearchText() = "udp";
    // Row 0 holds the text too, but F3 looks from the row after the stored position, and the
    // failed search left that at 0.
    EXPECT_EQ(f3(), 1);
}

TEST_F(FindTest, CancellingTheAnyColumnDialogStillSwitchesF3ToAnyColumn)
{
    loadTen();
    findInColumn(QStringLiteral("192.168.7.200"), 2); // Destination IP: row 0
    EXPECT_EQ(list().selectedRow(), 0);
    answer(QString(), -1, false);
    command(ids::ID_FIND_ANY_COLUMN);
    EXPECT_EQ(opened, 2);
    // Row 0 was the last match before the Cancel made it 0 again; F3 goes on in any column.
    listsearch::listSearchText() = "tcp"; // in the Protocol and Comments cells only
    // Still bound to Destination IP, F3 would find no tcp and leave row 0 selected.
    EXPECT_EQ(f3(), 1);
}

TEST_F(FindTest, AnEmptyTextMatchesEveryRow)
{
    loadTen();
    list().selectRow(5);
    // Trims to an empty text, which each row contains. The search ignores the selected row 5 and
    // begins at row 0.
    findAny(QStringLiteral("   \t"));
    EXPECT_EQ(list().selectedRow(), 0);
    EXPECT_EQ(f3(), 1);
    EXPECT_EQ(f3(), 2);
}

TEST_F(FindTest, TheFirstF3BeforeAnyDialogStartsAtTheTop)
{
    loadTen();
    list().selectRow(5);
    EXPECT_EQ(f3(), 0);
}

TEST_F(FindTest, AListWithoutRows)
{
    model().clearRows();
    findAny(QStringLiteral("x"));
    EXPECT_EQ(prompter->lastMessage(), kNotFound);
    prompter->messages.clear();
    EXPECT_EQ(f3(), -1);
    EXPECT_TRUE(prompter->messages.empty());
}

TEST_F(FindTest, TextIsTrimmedKeptInTheSharedHistoryAndShownFirst)
{
    loadTen();
    findAny(QStringLiteral("  10.9.9.9 \t"));
    EXPECT_EQ(list().selectedRow(), 2);
    EXPECT_EQ(listsearch::listSearchText(), "10.9.9.9");
    QSettings &store = settings::store();
    EXPECT_EQ(
        store.value(QStringLiteral("Find MRU/Query #1")).toString(), QStringLiteral("10.9.9.9"));

    // The column dialog shares the history: it opens showing the last text.
    findInColumn(QStringLiteral("TCP"), 3);
    EXPECT_EQ(firstHistoryEntry, QStringLiteral("10.9.9.9"));
    EXPECT_EQ(store.value(QStringLiteral("Find MRU/Query #1")).toString(), QStringLiteral("TCP"));
    EXPECT_EQ(
        store.value(QStringLiteral("Find MRU/Query #2")).toString(), QStringLiteral("10.9.9.9"));
    // The search text is lowered, while the history keeps TCP as typed.
    EXPECT_EQ(listsearch::listSearchText(), "tcp");
}

TEST_F(FindTest, ButtonCEmptiesTheHistoryAndKeepsTheTypedText)
{
    findAny(QStringLiteral("abc"));
    CFind dialog;
    EXPECT_EQ(dialog.findText()->count(), 1);
    dialog.findText()->setEditText(QStringLiteral("typed"));
    static_cast<QPushButton *>(dialog.control(CFind::IDC_CLEAR_HISTORY))->click();
    EXPECT_EQ(dialog.findText()->count(), 0);
    EXPECT_EQ(dialog.findText()->currentText(), QStringLiteral("typed"));
    EXPECT_FALSE(settings::store().childGroups().contains(QStringLiteral("Find MRU")));
    EXPECT_EQ(dialog.result(), 0); // the dialog did not end
}

TEST(FindDialogs, TemplatesHoldTheirControls)
{
    CFindInColumn dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Find in a column"));
    EXPECT_EQ(dialog.columnChoice(), -1);
    const char *const radios[]
        = { "Timestamp", "Source IP", "Destination IP", "Protocol", "Comments" };
    for (int choice = 0; choice < 5; ++choice) {
        // The radio ids must be consecutive from IDC_TIMESTAMP, in the order of the choices.
        auto *radio = qobject_cast<QAbstractButton *>(
            dialog.control(CFindInColumn::IDC_TIMESTAMP + choice));
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(radio->text(), QString::fromLatin1(radios[choice]));
        // Column 0, "No.", has no radio button, hence the shift by one.
        EXPECT_EQ(CFindInColumn::columnOfChoice(choice), choice + 1);
    }
    dialog.setColumnChoice(4);
    EXPECT_EQ(dialog.columnChoice(), 4);
    auto *findFirst = qobject_cast<QPushButton *>(dialog.control(CFind::IDC_FIND_FIRST));
    ASSERT_NE(findFirst, nullptr);
    EXPECT_EQ(findFirst->text(), QStringLiteral("Find First"));
    EXPECT_TRUE(findFirst->isDefault());
    EXPECT_EQ(dialog.findText()->lineEdit()->maxLength(), 1023);
    CFind plain;
    EXPECT_EQ(plain.windowTitle(), QStringLiteral("Find"));
    // Six kinds of blank go from the ends, and the one between a and b stays. A no-break space is
    // no blank here, though QString::trimmed() would remove it.
    EXPECT_EQ(trimSearchBlanks(QStringLiteral(" \t\r\n\v\fa b\f")), QStringLiteral("a b"));
    EXPECT_EQ(trimSearchBlanks(QString(QChar(0xA0)) + QStringLiteral("a")),
        QString(QChar(0xA0)) + QStringLiteral("a"));
}

} // namespace
