#include "files/clipboard_text.h"
#include "files_test_support.h"

#include "capture/job_progress.h"
#include "files/file_error.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <filesystem>

using filestest::TableRows;

namespace {
// Rows that are not a capture's read their texts without temporary files.
const files::FilePlace kUnusedScratch { "/nonexistent/pkttmp.html" };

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
    EXPECT_EQ(files::allRowsClipboardText(TableRows {}, kUnusedScratch), "");
}

TEST(ClipboardText, AllRowsHasHeaderLineThenWholeCells)
{
    TableRows rows = hintRowOnly();
    EXPECT_EQ(files::allRowsClipboardText(rows, kUnusedScratch),
              "No.\tTimestamp (bytes in packet)\tSource IPv4/IPv6 (or mac)\tDest IPv4/IPv6 (or mac)\t"
              "Protocol\tComments\t\r\n"
              "\tRight click here for more options\t\t\t\t\t\r\n");

    rows.headers = { std::string(300, 'h'), "B" };
    rows.rows = { { std::string(1500, 'c'), "<&>" }, { "x", "" } };
    EXPECT_EQ(files::allRowsClipboardText(rows, kUnusedScratch), std::string(255, 'h') + "\tB\t\r\n" + std::string(1500, 'c')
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
    const std::string text = files::allRowsClipboardText(rows, kUnusedScratch);
    std::string expected = "A\tB\t\r\n";
    for (int row = 0; row < rows.rows; ++row)
        expected += std::to_string(row) + "a\t" + std::to_string(row) + "b\t\r\n";
    EXPECT_EQ(text, expected);

    capture::JobProgress cancelled;
    cancelled.cancel();
    EXPECT_EQ(files::allRowsClipboardText(rows, kUnusedScratch, &cancelled), "");
}

// Beyond the in-memory limit the text is built in a file that has no name and
// handed over mapped, in UTF-8: the same text the clipboard would read from
// the single-byte one as Latin-1. Below it, the single-byte text itself.
TEST(ClipboardText, LargeTextIsMappedFromAFileWithNoName)
{
    const testsupport::TempDir dir;
    const files::FilePlace scratch(dir + "/pkttmp.html");
    TableRows rows;
    rows.headers = { "A", "B" };
    rows.rows = { { "1", "caf\xE9" }, { "\xAE", "" } };
    const std::string expected = "A\tB\t\r\n1\tcaf\xE9\t\r\n\xAE\t\t\r\n";
    const std::string utf8 = "A\tB\t\r\n1\tcaf\xC3\xA9\t\r\n\xC2\xAE\t\t\r\n";

    for (const std::size_t limit : { std::size_t(0), std::size_t(8), expected.size() - 1 }) {
        const files::AllRowsText copied = files::copyAllRowsText(rows, scratch, nullptr, limit);
        EXPECT_TRUE(copied.outcome.ok);
        EXPECT_TRUE(copied.outcome.notices.empty());
        EXPECT_EQ(copied.text, "");
        ASSERT_NE(copied.mapped, nullptr) << limit;
        EXPECT_EQ(std::string(copied.mapped->data(), copied.mapped->size()), utf8) << limit;
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
    const files::AllRowsText small = files::copyAllRowsText(rows, scratch, nullptr, expected.size());
    EXPECT_TRUE(small.outcome.ok);
    EXPECT_EQ(small.mapped, nullptr);
    EXPECT_EQ(small.text, expected);

    capture::JobProgress cancelled;
    cancelled.cancel();
    const files::AllRowsText none = files::copyAllRowsText(rows, scratch, &cancelled, 0);
    EXPECT_FALSE(none.outcome.ok);
    EXPECT_TRUE(none.outcome.notices.empty());
    EXPECT_EQ(none.mapped, nullptr);
    EXPECT_EQ(none.text, "");
}

// A file that can't be made, or a disk that fills, is told like the report's
// own failures; nothing goes to the clipboard and no file stays.
TEST(ClipboardText, FailedTextFileIsToldAndLeavesNothing)
{
    const testsupport::TempDir dir;
    TableRows rows;
    rows.headers = { "A" };
    rows.rows.assign(20000, { std::string(20, 'x') });

    const files::AllRowsText missing = files::copyAllRowsText(rows, dir + "/gone/pkttmp.html", nullptr, 0);
    EXPECT_FALSE(missing.outcome.ok);
    EXPECT_EQ(missing.mapped, nullptr);
    EXPECT_EQ(missing.text, "");
    ASSERT_EQ(missing.outcome.notices.size(), 1u);
    EXPECT_EQ(missing.outcome.notices[0].text, files::ReportFileError(ENOENT).text);

    testsupport::SmallTmpfs small(dir + "/small", "64k");
    if (!small.mounted())
        GTEST_SKIP() << small.skipReason();
    const files::AllRowsText full = files::copyAllRowsText(rows, small.path() + "/pkttmp.html", nullptr, 0);
    EXPECT_FALSE(full.outcome.ok);
    EXPECT_EQ(full.mapped, nullptr);
    ASSERT_EQ(full.outcome.notices.size(), 1u);
    EXPECT_EQ(full.outcome.notices[0].text, files::ReportFileError(ENOSPC).text);
    EXPECT_TRUE(std::filesystem::is_empty(small.path()));
}
