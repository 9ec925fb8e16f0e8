#include "files/clipboard_text.h"
#include "files_test_support.h"

using filestest::TableRows;

namespace {
TableRows hintRowOnly()
{
    TableRows rows;
    rows.headers = filestest::eventListHeaders();
    rows.rows = { { "", "Right click here for more options", "", "", "", "" } };
    return rows;
}
} // namespace

TEST(ClipboardText, SelectedRowIsOneTabTerminatedLine)
{
    TableRows rows = hintRowOnly();
    rows.rows.push_back({ "2", "11/14/23 22:13:21.250000 (70)", "10.0.0.1", "10.0.0.2", "TCP",
                          std::string(1500, 'c') });
    EXPECT_EQ(files::selectedRowClipboardText(rows, 0), "\tRight click here for more options\t\t\t\t\t\r\n");
    EXPECT_EQ(files::selectedRowClipboardText(rows, 1),
              "2\t11/14/23 22:13:21.250000 (70)\t10.0.0.1\t10.0.0.2\tTCP\t" + std::string(1023, 'c')
                      + "\t\r\n");
}

TEST(ClipboardText, NoSelectionGivesNothingToPlace)
{
    const TableRows rows = hintRowOnly();
    EXPECT_EQ(files::selectedRowClipboardText(rows, -1), "");
    EXPECT_EQ(files::selectedRowClipboardText(rows, 1), "");
    EXPECT_EQ(files::allRowsClipboardText(TableRows {}), "");
}

TEST(ClipboardText, AllRowsHasHeaderLineThenWholeCells)
{
    TableRows rows = hintRowOnly();
    EXPECT_EQ(files::allRowsClipboardText(rows),
              "No.\tTimestamp (bytes in packet)\tSource IPv4/IPv6 (or mac)\tDest IPv4/IPv6 (or mac)\t"
              "Protocol\tComments\t\r\n"
              "\tRight click here for more options\t\t\t\t\t\r\n");

    rows.headers = { std::string(300, 'h'), "B" };
    rows.rows = { { std::string(1500, 'c'), "<&>" }, { "x", "" } };
    EXPECT_EQ(files::allRowsClipboardText(rows), std::string(255, 'h') + "\tB\t\r\n" + std::string(1500, 'c')
                      + "\t<&>\t\r\nx\t\t\r\n");
}
