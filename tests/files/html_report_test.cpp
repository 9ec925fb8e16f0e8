/*
 * Checks the HTML page made from a table of rows, byte for byte, and what is reported when it
 * cannot be written. The expected page is put together here from literal text: kHead, kOpening,
 * the header cells, one rowCells per row and kEnd. writeEventReport is judged by the file it
 * leaves and the outcome it returns. reportBodyText and buildReportBody are judged by their text
 * alone, which starts after kOpening, at the first header cell.
 */
#include "files/html_report.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"

#include <filesystem>

using filestest::TableRows;
using filestest::textOf;

namespace {
// The page's fixed parts, spelled out piece by piece.
const std::string kHead =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
        "<html><head>\r\n"
        "<title>Velkor"
        "\xAE"
        " LE Report</title>\r\n"
        "<meta http-equiv=\"expires\" content=\"now\">\r\n"
        "<meta http-equiv=\"pragma\" content=\"no-cache\">\r\n"
        "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">\r\n"
        "<meta content=\"Velkor"
        "\xAE"
        " LE\" name=GENERATOR>\r\n"
        "<style type=\"text/css\"><!--body {font-family:\"Arial\"; font-size:12;margin:16px;padding:2px;"
        "text-align:center;min-width:1062px;}p {font-family:\"Arial\"; font-size:12;}    --></style>\r\n"
        "</head>\r\n<body BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n"
        "<p align=\"right\"><font face=\"Arial\" size=\"2\"><a href=\"javascript:window.print();\">Print "
        "this page</A></font></p>\r\n\r\n";
// Opens the first table row, which is why headerRow closes a row without opening one. The span
// opened here stays open until kEnd closes it.
const std::string kOpening = "<table border=\"1\" cellpadding=\"4\" cellspacing=\"1\" width=\"100%\">\r\n"
                             "\t<tr>\r\n"
                             "<span style=\"font size:12;\">\r\n";
// Opened anew in each cell and closed again before that cell ends, apart from the one span in
// kOpening that encloses the table's content.
const std::string kSpan = "<span style=\"font size:12;\">\r\n";

// An empty width leaves out the whole attribute with its leading space: "20%" gives <td
// width="20%" valign="top">, and "" gives <td valign="top">.
std::string headerCell(const std::string &width, const std::string &text)
{
    const std::string widthAttribute = width.empty() ? "" : " width=\"" + width + "\"";
    return "\t\t<td" + widthAttribute + " valign=\"top\">\r\n" + kSpan + "\t\t<B>" + text
            + "</B></span></td>\r\n";
}

std::string rowCells(const std::vector<std::string> &cells)
{
    // A data row brings its own opening tag, and its cells have neither a width nor bold text,
    // unlike those of the header.
    std::string text = "\t<tr>\r\n";
    for (const std::string &cell : cells)
        text += "\t\t<td valign=\"top\">\r\n" + kSpan + "\t\t" + cell + "</span></td>\r\n";
    return text + "\t</tr>\r\n";
}

std::string headerRow()
{
    // The first five widths add up to 100% (20 + 15 + 15 + 10 + 40), and the sixth column has
    // none.
    return headerCell("20%", "No.") + headerCell("15%", "Timestamp (bytes in packet)")
            + headerCell("15%", "Source IPv4/IPv6 (or mac)") + headerCell("10%", "Dest IPv4/IPv6 (or mac)")
            + headerCell("40%", "Protocol") + headerCell("", "Comments") + "\t</tr>\r\n";
}

// The page ends without a line break, so a trailing one would fail the exact comparison.
const std::string kEnd = "</table>\r\n</span></body></html>";

TableRows twoRows()
{
    TableRows rows;
    rows.headers = filestest::eventListHeaders();
    // The second row has an empty last field, which still has to produce a cell of its own.
    rows.rows = { { "1", "11/14/23 22:13:20.000001 (42)", "10.0.0.1", "10.0.0.2", "UDP",
                    "Src Port: 1000 <Dst> & more" },
                  { "2", "11/14/23 22:13:21.250000 (70)", "66-77-88-99-AA-BB", "00-11-22-33-44-55", "?",
                    "" } };
    return rows;
}
} // namespace

TEST(HtmlReport, PageBytesAreExact)
{
    const testsupport::TempDir dir;
    const std::string path = dir + "/pkttmp.html";
    const TableRows rows = twoRows();
    const files::Outcome outcome = files::writeEventReport(path, rows);
    EXPECT_TRUE(outcome.ok);
    EXPECT_TRUE(outcome.notices.empty());
    const std::string expected = kHead + kOpening + headerRow() + rowCells(rows.rows[0])
            + rowCells(rows.rows[1]) + kEnd;
    // Bytes are compared, not characters: the page declares windows-1252 and holds 0xAE as a
    // single byte, which would not be valid UTF-8.
    EXPECT_EQ(textOf(testsupport::readFile(path)), expected);
    EXPECT_EQ(files::reportHeadText(), kHead);
}

TEST(HtmlReport, EmptyListHasOnlyTheHeaderRowAndARewriteReplacesThePage)
{
    const testsupport::TempDir dir;
    const std::string path = dir + "/pkttmp.html";
    // The longer page comes first on purpose. If the second write did not replace the file as a
    // whole, the end of the two rows would be left behind the shorter page.
    ASSERT_TRUE(files::writeEventReport(path, twoRows()).ok);
    TableRows empty;
    empty.headers = filestest::eventListHeaders();
    ASSERT_TRUE(files::writeEventReport(path, empty).ok);
    EXPECT_EQ(textOf(testsupport::readFile(path)), kHead + kOpening + headerRow() + kEnd);
}

TEST(HtmlReport, LongHeaderIsCutAndCellsStayWhole)
{
    TableRows rows;
    rows.headers = { std::string(2000, 'h') };
    rows.rows = { { std::string(5000, 'c') } };
    const testsupport::TempDir dir;
    const std::string body = files::reportBodyText(rows, dir + "/pkttmp.html");
    // The caption is cut from 2000 to 1023 characters while the cell keeps all 5000. The width
    // goes by position, so a lone column gets the first one, 20%.
    EXPECT_EQ(body, headerCell("20%", std::string(1023, 'h')) + "\t</tr>\r\n" + rowCells(rows.rows[0]) + kEnd);
}

TEST(HtmlReport, BodyLargerThanOneFlushArrivesWhole)
{
    TableRows rows;
    rows.headers = filestest::eventListHeaders();
    // Each row takes more than 400 bytes of markup, so the body passes 8 million bytes and cannot
    // reasonably arrive in one piece.
    for (int i = 0; i < 20000; ++i)
        rows.rows.push_back({ std::to_string(i + 1), "t", "s", "d", "TCP", std::string(40, 'x') });
    std::string expected = headerRow();
    for (const auto &row : rows.rows)
        expected += rowCells(row);
    expected += kEnd;
    int pieces = 0;
    std::string streamed;
    const testsupport::TempDir dir;
    // The sink gets a view of the text and copies it at once. It returns 0, the value for success,
    // so the builder carries on to the end.
    files::buildReportBody(rows, [&](std::string_view text) {
        ++pieces;
        streamed += text;
        return 0;
    }, dir + "/pkttmp.html");
    // Without this check, a body handed over in one piece would pass and the joins between pieces
    // would go untested.
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(streamed, expected);
}

TEST(HtmlReport, NeverWritesThroughASymbolicLink)
{
    const testsupport::TempDir dir;
    testsupport::writeFile(dir + "/victim", { 'k', 'e', 'e', 'p' });
    std::filesystem::create_symlink(dir + "/victim", dir + "/pkttmp.html");
    // The link stands at the very path the page goes to, so the write is refused and the file
    // behind it keeps its bytes.
    const files::Outcome outcome = files::writeEventReport(dir + "/pkttmp.html", twoRows());
    EXPECT_FALSE(outcome.ok); // no browser
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/victim")), "keep");
}

TEST(HtmlReport, MissingFolderShowsNothingAndStartsNoBrowser)
{
    const testsupport::TempDir dir;
    // A page that cannot be created fails without a notice. The full disk in the next test does
    // give one.
    const files::Outcome outcome = files::writeEventReport(dir + "/gone/pkttmp.html", twoRows());
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.notices.empty());
}

TEST(HtmlReport, FullDiskReportsEachFailedStep)
{
    const testsupport::TempDir dir;
    filestest::SmallTmpfs fs(dir + "/small");
    FILES_REQUIRE_TMPFS(fs);
    TableRows rows;
    rows.headers = filestest::eventListHeaders();
    // 2000 rows make more than 800000 bytes, which must be more than the small mount can take.
    for (int i = 0; i < 2000; ++i)
        rows.rows.push_back({ std::to_string(i + 1), "t", "s", "d", "TCP", std::string(40, 'x') });
    const files::Outcome outcome = files::writeEventReport(fs.path() + "/pkttmp.html", rows);
    EXPECT_FALSE(outcome.ok);
    // One notice covers the failure, however many pieces of the page were still to be written.
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].text, "Disk is full.");
    EXPECT_TRUE(outcome.notices[0].beep);
}
