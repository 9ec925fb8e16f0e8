#include "capture/job_progress.h"
#include "files/html_report.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"

#include <algorithm>
#include <filesystem>

#include <fcntl.h>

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
        "<style type=\"text/css\">td:nth-child(-n+5) {white-space:nowrap;}</style>\r\n"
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

// Header cells carry no widths: the columns are as wide as their texts.
std::string headerCell(const std::string &text)
{
    return "\t\t<td valign=\"top\">\r\n" + kSpan + "\t\t<B>" + text + "</B></span></td>\r\n";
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
    return headerCell("No.") + headerCell("Timestamp (bytes in packet)") + headerCell("Source IPv4/IPv6 (or mac)")
            + headerCell("Dest IPv4/IPv6 (or mac)") + headerCell("Protocol") + headerCell("Comments")
            + "\t</tr>\r\n";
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
    EXPECT_EQ(body, headerCell(std::string(1023, 'h')) + "\t</tr>\r\n" + rowCells(rows.rows[0]) + kEnd);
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

namespace {
// Rows numbered from 1 whose every cell names its row, so a row out of
// place or twice shows.
TableRows numberedRows(int count)
{
    TableRows rows;
    rows.headers = filestest::eventListHeaders();
    rows.rows.reserve(std::size_t(count));
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        rows.rows.push_back({ n, "t" + n, "s" + n, "d" + n, "TCP", "row " + n + " <&>" });
    }
    return rows;
}

// The same rows handed on in blocks of blockRows (none a page's size),
// cancelled through the progress before block cancelBefore when given.
struct RowsInOddBlocks : TableRows
{
    int blockRows = 7001;
    int cancelBefore = -1;
    int forEachRowBlock(const files::RowBlockTaker &take, const files::FilePlace &,
                        capture::JobProgress *progress) const override
    {
        std::vector<std::string> cells;
        std::vector<std::string_view> views;
        for (int first = 0, block = 0; first < rowCount(); first += blockRows, ++block) {
            if (block == cancelBefore && progress)
                progress->cancel();
            if (capture::cancelRequested(progress))
                return ECANCELED;
            const int count = std::min(blockRows, rowCount() - first);
            rowsCellTexts(first, count, cells, progress);
            views.assign(cells.begin(), cells.end());
            if (int error = take(first, count, views))
                return error;
        }
        return 0;
    }
};

std::string pageName(int page)
{
    return page == 1 ? "pkttmp.html" : "pkttmp-" + std::to_string(page) + ".html";
}

std::string link(int page, int current, const std::string &label)
{
    return page == current ? label : "<a href=\"" + pageName(page) + "\">" + label + "</a>";
}

std::string navigation(int page, int pages, int rows)
{
    const int first = (page - 1) * 10000 + 1;
    const int last = std::min(rows, page * 10000);
    return "<p align=\"center\"><font face=\"Arial\" size=\"2\">Rows " + std::to_string(first) + " to "
            + std::to_string(last) + " of " + std::to_string(rows) + " &nbsp; " + link(1, page, "First")
            + " &nbsp; " + link(std::max(1, page - 1), page, "Previous") + " &nbsp; "
            + link(std::min(pages, page + 1), page, "Next") + " &nbsp; " + link(pages, page, "Last")
            + "</font></p>\r\n";
}

std::string rowsText(const TableRows &rows, int first, int last)
{
    std::string text;
    for (int row = first; row < last; ++row)
        text += rowCells(rows.rows[std::size_t(row)]);
    return text;
}

std::vector<std::string> pageNames(int pages)
{
    std::vector<std::string> names;
    for (int page = 1; page <= pages; ++page)
        names.push_back(pageName(page));
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

// Up to a page's rows the report is one page with no links; past it every
// page is whole (head, links, header row, its rows, links again), and the
// pages hold every row once, in order, whatever blocks the rows come in.
TEST(HtmlReport, LongListIsSplitIntoLinkedPagesOfTenThousandRows)
{
    struct Case
    {
        int rows;
        int pages;
        bool oddBlocks;
    };
    const Case cases[] = { { 9999, 1, false }, { 10000, 1, true }, { 10001, 2, false }, { 10001, 2, true },
                           { 20000, 2, true }, { 25000, 3, false }, { 25000, 3, true }, { 30000, 3, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.oddBlocks ? " rows in odd blocks" : " rows"));
        const testsupport::TempDir dir;
        const std::string path = dir + "/pkttmp.html";
        RowsInOddBlocks odd;
        static_cast<TableRows &>(odd) = numberedRows(c.rows);
        const TableRows plain = numberedRows(c.rows);
        const TableRows &rows = c.oddBlocks ? odd : plain;
        const files::Outcome outcome = files::writeEventReport(path, rows);
        EXPECT_TRUE(outcome.ok);
        EXPECT_TRUE(outcome.notices.empty());
        EXPECT_EQ(filestest::namesIn(dir), pageNames(c.pages));
        if (c.pages == 1) {
            EXPECT_EQ(textOf(testsupport::readFile(path)),
                      kHead + kOpening + headerRow() + rowsText(rows, 0, c.rows) + kEnd);
            continue;
        }
        for (int page = 1; page <= c.pages; ++page) {
            const std::string nav = navigation(page, c.pages, c.rows);
            const std::string expected = kHead + nav + kOpening + headerRow()
                    + rowsText(rows, (page - 1) * 10000, std::min(c.rows, page * 10000)) + "</table>\r\n" + nav
                    + "</span></body></html>";
            EXPECT_EQ(textOf(testsupport::readFile(dir + "/" + pageName(page))), expected) << "page " << page;
        }
    }
}

TEST(HtmlReport, PageLinksNameTheRowsAndTheNeighbours)
{
    EXPECT_EQ(navigation(1, 3, 25000),
              "<p align=\"center\"><font face=\"Arial\" size=\"2\">Rows 1 to 10000 of 25000 &nbsp; First &nbsp; "
              "Previous &nbsp; <a href=\"pkttmp-2.html\">Next</a> &nbsp; <a href=\"pkttmp-3.html\">Last</a>"
              "</font></p>\r\n");
    EXPECT_EQ(navigation(2, 3, 25000),
              "<p align=\"center\"><font face=\"Arial\" size=\"2\">Rows 10001 to 20000 of 25000 &nbsp; "
              "<a href=\"pkttmp.html\">First</a> &nbsp; <a href=\"pkttmp.html\">Previous</a> &nbsp; "
              "<a href=\"pkttmp-3.html\">Next</a> &nbsp; <a href=\"pkttmp-3.html\">Last</a></font></p>\r\n");
    EXPECT_EQ(navigation(3, 3, 25000),
              "<p align=\"center\"><font face=\"Arial\" size=\"2\">Rows 20001 to 25000 of 25000 &nbsp; "
              "<a href=\"pkttmp.html\">First</a> &nbsp; <a href=\"pkttmp-2.html\">Previous</a> &nbsp; Next "
              "&nbsp; Last</font></p>\r\n");
    // The helper above is what the report wrote: the middle page of three, literally.
    const testsupport::TempDir dir;
    ASSERT_TRUE(files::writeEventReport(dir + "/pkttmp.html", numberedRows(25000)).ok);
    const std::string page2 = textOf(testsupport::readFile(dir + "/pkttmp-2.html"));
    EXPECT_NE(page2.find("Rows 10001 to 20000 of 25000 &nbsp; <a href=\"pkttmp.html\">First</a>"), std::string::npos);
    EXPECT_EQ(files::reportPageCount(0), 1);
    EXPECT_EQ(files::reportPageCount(10000), 1);
    EXPECT_EQ(files::reportPageCount(10001), 2);
    EXPECT_EQ(files::reportPageCount(1000000), 100);
    EXPECT_EQ(files::reportPageCount(2147483647), 214749);
}

// A shorter report after a longer one leaves none of the longer one's
// pages; the removal of every page (start-up and exit) takes only pages,
// and never what a link at a page's name points to.
TEST(HtmlReport, EarlierPagesGoAndOnlyPagesAreRemoved)
{
    const testsupport::TempDir dir;
    const std::string path = dir + "/pkttmp.html";
    ASSERT_TRUE(files::writeEventReport(path, numberedRows(30000)).ok);
    ASSERT_EQ(filestest::namesIn(dir), pageNames(3));
    const std::vector<std::string> others = { "other-2.html", "pkttmp-02.html", "pkttmp-1x.html", "pkttmp-2.htm",
                                              "pkttmp-x.html", "pkttmp.html.1" };
    for (const std::string &name : others)
        testsupport::writeFile(dir + "/" + name, { 'k' });
    ASSERT_TRUE(files::writeEventReport(path, numberedRows(12000)).ok);
    std::vector<std::string> expected = others;
    expected.insert(expected.end(), { "pkttmp-2.html", "pkttmp.html" });
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filestest::namesIn(dir), expected);
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/pkttmp-2.html")).find("Rows 10001 to 12000 of 12000"), kHead.size()
              + std::string("<p align=\"center\"><font face=\"Arial\" size=\"2\">").size());

    ASSERT_TRUE(files::writeEventReport(path, numberedRows(3)).ok);
    expected.erase(std::find(expected.begin(), expected.end(), "pkttmp-2.html"));
    EXPECT_EQ(filestest::namesIn(dir), expected);

    const testsupport::TempDir outside;
    testsupport::writeFile(outside + "/victim", { 'v' });
    std::filesystem::create_symlink(outside + "/victim", dir + "/pkttmp-7.html");
    testsupport::writeFile(dir + "/pkttmp-12.html", { 'p' });
    files::removeReportPages(path);
    expected.erase(std::find(expected.begin(), expected.end(), "pkttmp.html"));
    EXPECT_EQ(filestest::namesIn(dir), expected);
    EXPECT_EQ(textOf(testsupport::readFile(outside + "/victim")), "v");
}

TEST(HtmlReport, CancelLeavesNoPage)
{
    for (const int cancelBefore : { 0, 1, 3 }) {
        SCOPED_TRACE(cancelBefore);
        const testsupport::TempDir dir;
        RowsInOddBlocks rows;
        static_cast<TableRows &>(rows) = numberedRows(30000);
        rows.cancelBefore = cancelBefore;
        capture::JobProgress progress;
        const files::Outcome outcome = files::writeEventReport(dir + "/pkttmp.html", rows, &progress);
        EXPECT_FALSE(outcome.ok);
        EXPECT_TRUE(outcome.notices.empty());
        EXPECT_EQ(filestest::namesIn(dir), std::vector<std::string>());
    }
}

// The disk filling up on a later page is told once, and no browser starts.
TEST(HtmlReport, FullDiskOnALaterPageIsTold)
{
    const testsupport::TempDir dir;
    filestest::SmallTmpfs fs(dir + "/small", "6m");
    FILES_REQUIRE_TMPFS(fs);
    const files::Outcome outcome = files::writeEventReport(fs.path() + "/pkttmp.html", numberedRows(30000));
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].text, "Disk is full.");
    EXPECT_TRUE(filestest::namesIn(fs.path()).size() >= 2u) << "the first page was whole";
}

// In the working folder every page is made and removed through the folder's
// descriptor, beside the first.
TEST(HtmlReport, PagesInTheWorkingFolderGoThroughIt)
{
    const testsupport::TempDir dir;
    const capture::WorkingFolder folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), dir.path());
    ASSERT_GE(folder.descriptor(), 0);
    const files::FilePlace report = folder.place("pkttmp.html");
    EXPECT_EQ(files::reportPagePlace(report, 3).shown, dir + "/pkttmp-3.html");
    ASSERT_TRUE(files::writeEventReport(report, numberedRows(25000)).ok);
    EXPECT_EQ(filestest::namesIn(dir), pageNames(3));
    files::removeReportPages(report);
    EXPECT_EQ(filestest::namesIn(dir), std::vector<std::string>());
}
