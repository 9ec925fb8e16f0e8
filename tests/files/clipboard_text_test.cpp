#include "files/clipboard_text.h"
#include "files_test_support.h"

#include "capture/job_progress.h"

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

namespace {
// Rows made on request: more than fit in one block of texts.
struct CountedRows : files::RowSource
{
    int rows = files::kTextBlockRows + 3;
    int columnCount() const override { return 2; }
    int rowCount() const override { return rows; }
    std::string headerText(int column) const override { return column == 0 ? "A" : "B"; }
    void cellText(int row, int column, std::string &out) const override
    {
        out = std::to_string(row) + (column == 0 ? "a" : "b");
    }
};
} // namespace

// The blocks the rows are read in join without a seam; a cancel gives nothing.
TEST(ClipboardText, AllRowsOfAListLongerThanABlock)
{
    const CountedRows rows;
    const std::string text = files::allRowsClipboardText(rows);
    std::string expected = "A\tB\t\r\n";
    for (int row = 0; row < rows.rows; ++row)
        expected += std::to_string(row) + "a\t" + std::to_string(row) + "b\t\r\n";
    EXPECT_EQ(text, expected);

    capture::JobProgress cancelled;
    cancelled.cancel();
    EXPECT_EQ(files::allRowsClipboardText(rows, &cancelled), "");
}
