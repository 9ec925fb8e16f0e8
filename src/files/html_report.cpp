#include "files/html_report.h"

#include "capture/job_progress.h"
#include "files/checked_file.h"
#include "files/direct_appender.h"
#include "files/file_error.h"
#include "files/report_pages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>
#include <unistd.h>

namespace files {

namespace {
// 0xAE is the registered sign in windows-1252.
constexpr std::string_view kHeadPieces[] = {
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
    "<html><head>\r\n"
    "<title>Velkor\xAE LE Report</title>\r\n"
    "<meta http-equiv=\"expires\" content=\"now\">\r\n"
    "<meta http-equiv=\"pragma\" content=\"no-cache\">\r\n"
    "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\">\r\n"
    "<meta content=\"Velkor\xAE LE\" name=GENERATOR>\r\n",
    "<style type=\"text/css\"><!--body {font-family:\"Arial\"; font-size:12;margin:16px;padding:2px;"
    "text-align:center;min-width:1062px;}p {font-family:\"Arial\"; font-size:12;}    --></style>\r\n"
    // Every column as wide as its texts; only Comments wraps.
    "<style type=\"text/css\">td:nth-child(-n+5) {white-space:nowrap;}</style>\r\n",
    "</head>\r\n<body BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n",
    "<p align=\"right\"><font face=\"Arial\" size=\"2\"><a href=\"javascript:window.print();\">"
    "Print this page</A></font></p>\r\n\r\n",
};
constexpr std::string_view kCellSpan = "<span style=\"font size:12;\">\r\n";
constexpr std::string_view kTableOpening =
        "<table border=\"1\" cellpadding=\"4\" cellspacing=\"1\" width=\"100%\">\r\n";
constexpr std::string_view kRowStart = "\t<tr>\r\n";
constexpr std::string_view kRowEnd = "\t</tr>\r\n";
// Header cells open like data cells: fixed shares of the width wrapped the
// short columns' texts over several lines.
constexpr std::string_view kCellOpening = "\t\t<td valign=\"top\">\r\n";
constexpr std::string_view kHeaderTextStart = "\t\t<B>";
constexpr std::string_view kHeaderCellEnd = "</B></span></td>\r\n";
constexpr std::string_view kCellTextStart = "\t\t";
constexpr std::string_view kCellEnd = "</span></td>\r\n";
constexpr std::string_view kTableEnd = "</table>\r\n";
constexpr std::string_view kBodyEnd = "</span></body></html>";
// The links between the pages of a long report, above and below the table.
constexpr std::string_view kNavigationStart = "<p align=\"center\"><font face=\"Arial\" size=\"2\">";
constexpr std::string_view kNavigationEnd = "</font></p>\r\n";
constexpr std::string_view kNavigationGap = " &nbsp; ";
constexpr std::string_view kRowsText = "Rows ";
constexpr std::string_view kRowsToText = " to ";
constexpr std::string_view kRowsOfText = " of ";
constexpr std::string_view kFirstPageLink = "First";
constexpr std::string_view kPreviousPageLink = "Previous";
constexpr std::string_view kNextPageLink = "Next";
constexpr std::string_view kLastPageLink = "Last";
// What a data cell adds to its text.
constexpr std::size_t kCellFrameBytes = kCellOpening.size() + kCellSpan.size() + kCellTextStart.size() + kCellEnd.size();
// The list control hands out at most this much of a header text.
constexpr std::size_t kHeaderTextLimit = 1023;

Outcome failedStep(int error)
{
    Outcome outcome;
    outcome.add(ReportFileError(error));
    return outcome;
}

// How the rows fall into pages.
struct PageLayout
{
    int rows;
    int pageRows;
    int pages;
    bool paged() const { return pages > 1; }
};

void appendPageLink(
    std::string &text, const FilePlace &report, int page, int current, std::string_view label)
{
    text += kNavigationGap;
    if (page == current) {
        text += label; // the page itself, or no such page
        return;
    }
    text += "<a href=\"";
    text += reportPageFileName(report, page);
    text += "\">";
    text += label;
    text += "</a>";
}

// The range of rows a page holds and the links to the first, previous,
// next and last pages; empty for a report of one page.
std::string navigationText(const FilePlace &report, const PageLayout &layout, int page)
{
    if (!layout.paged())
        return {};
    const std::int64_t first = std::int64_t(page - 1) * layout.pageRows + 1;
    const std::int64_t last
        = std::min<std::int64_t>(layout.rows, std::int64_t(page) * layout.pageRows);
    std::string text(kNavigationStart);
    text += kRowsText;
    text += std::to_string(first);
    text += kRowsToText;
    text += std::to_string(last);
    text += kRowsOfText;
    text += std::to_string(layout.rows);
    appendPageLink(text, report, 1, page, kFirstPageLink);
    appendPageLink(text, report, std::max(1, page - 1), page, kPreviousPageLink);
    appendPageLink(text, report, std::min(layout.pages, page + 1), page, kNextPageLink);
    appendPageLink(text, report, layout.pages, page, kLastPageLink);
    text += kNavigationEnd;
    return text;
}

// What a step that ended with error (0: none) tells: a cancel nothing.
Outcome stepOutcome(int error)
{
    if (error == ECANCELED)
        return Outcome {};
    if (error)
        return failedStep(error);
    return Outcome { true, {} };
}

// Closes a report file after its writes: any failure is the user's to see.
Outcome finishReportFile(CheckedFile &file, int error)
{
    if (error)
        file.abort();
    else
        error = file.close();
    return stepOutcome(error);
}

// The pages as the rows' texts arrive. The first page is the report file,
// already holding its head and the table's opening; at each break the page
// is ended and the next one is made whole up to its rows. A page's last
// writes and its close run on a thread of their own while the next page
// fills: on the thread that hands the rows on they would wait for the disk.
class PageWriter
{
public:
    PageWriter(const FilePlace &report, const PageLayout &layout, std::string headerRow)
        : m_report(report)
        , m_layout(layout)
        , m_headerRow(std::move(headerRow))
    { }
    ~PageWriter() { abort(); }
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    // The report file opened for appending: false when it can't be, which
    // is no one's to be told (the head could not be written either).
    bool openFirst()
    {
        auto page = std::make_unique<OpenPage>();
        if (page->file.openAppendNoFollow(m_report))
            return false;
        page->out.emplace(page->file.descriptor(), &m_buffers);
        m_current = std::move(page);
        return true;
    }
    int append(std::string_view text) { return m_current->out->append(text); }
    // Ends the page being written and starts the one beginning at row.
    int breakAt(std::size_t row)
    {
        if (int error = endPage())
            return error;
        m_page = int(row / std::size_t(m_layout.pageRows)) + 1;
        auto page = std::make_unique<OpenPage>();
        if (int error = page->file.createNoFollow(reportPagePlace(m_report, m_page)))
            return error;
        page->out.emplace(page->file.descriptor(), &m_buffers);
        m_current = std::move(page);
        std::string text = reportHeadText();
        text += navigationText(m_report, m_layout, m_page);
        text += reportTableOpeningText();
        text += m_headerRow;
        return append(text);
    }
    // Ends the last page: 0 or the errno of the first failed write or close.
    int finish()
    {
        const int error = endPage();
        const int closed = waitForClosing();
        return error ? error : closed;
    }
    // Closes what is open, reporting nothing.
    void abort()
    {
        waitForClosing();
        m_current.reset();
    }

private:
    struct OpenPage
    {
        CheckedFile file;
        std::optional<DirectAppender> out; // while file is open
        // 0 or the errno of the write or close that failed.
        int close()
        {
            int error = out->finish();
            out.reset();
            if (error) {
                file.abort();
                return error;
            }
            return file.close();
        }
    };

    int endPage()
    {
        std::string end(kTableEnd);
        end += navigationText(m_report, m_layout, m_page);
        end += kBodyEnd;
        const int error = append(end);
        if (int closed = waitForClosing(); closed && !error)
            return closed;
        const std::shared_ptr<OpenPage> page = std::move(m_current);
        if (error)
            return error; // the file is closed as it goes, unreported
        try {
            m_closing = std::async(std::launch::async, [page] { return page->close(); });
        } catch (const std::system_error &) {
            return page->close(); // no thread to be had: closed here and now
        }
        return 0;
    }
    int waitForClosing() { return m_closing.valid() ? m_closing.get() : 0; }

    const FilePlace m_report;
    const PageLayout m_layout;
    const std::string m_headerRow;
    AppendBufferPool m_buffers; // before the pages: outlives them
    std::unique_ptr<OpenPage> m_current;
    std::future<int> m_closing; // the page before, being ended
    int m_page = 1;
};

// Hands on before, then the text of every row; breaks as given.
int buildReportRows(const RowSource &rows, std::string before, const TextSink &sink,
    const FilePlace &scratch, capture::JobProgress *progress, TextBreaks breaks)
{
    const int columns = rows.columnCount();
    RowTextShares shares(sink, progress, std::move(breaks));
    const auto appendRow = [columns](std::string &out, const std::string_view *cells) {
        std::size_t bytes
            = kRowStart.size() + kRowEnd.size() + std::size_t(columns) * kCellFrameBytes;
        for (int column = 0; column < columns; ++column)
            bytes += cells[column].size();
        TextRoom row(out, bytes);
        row.put(kRowStart);
        for (int column = 0; column < columns; ++column) {
            row.put(kCellOpening);
            row.put(kCellSpan);
            row.put(kCellTextStart);
            row.put(cells[column]);
            row.put(kCellEnd);
        }
        row.put(kRowEnd);
    };
    const int error = rows.forEachRowBlock(
        [&](int first, int, const std::vector<std::string_view> &cells) {
            return shares.handOn(
                std::size_t(first), cells, std::size_t(columns), before, appendRow);
        },
        scratch, progress);
    if (int finished = shares.finish(); finished && !error)
        return finished;
    if (error)
        return error;
    return before.empty() ? 0 : sink(before); // no rows: what came before them is still to go
}
} // namespace

std::string reportHeadText()
{
    std::string text;
    for (std::string_view piece : kHeadPieces)
        text += piece;
    return text;
}

std::string reportTableOpeningText()
{
    // The header row is opened here but filled and ended by buildReportBody, so the two texts are
    // valid only one after the other.
    return std::string(kTableOpening) + std::string(kRowStart) + std::string(kCellSpan);
}

std::string reportHeaderRowText(const RowSource &rows)
{
    std::string text;
    const int columns = rows.columnCount();
    for (int column = 0; column < columns; ++column) {
        text += kCellOpening;
        text += kCellSpan;
        text += kHeaderTextStart;
        text += std::string_view(rows.headerText(column)).substr(0, kHeaderTextLimit);
        text += kHeaderCellEnd;
    }
    text += kRowEnd;
    return text;
}

int buildReportBody(const RowSource &rows, const std::function<int(std::string_view)> &sink,
                    const FilePlace &scratch, capture::JobProgress *progress)
{
    if (int error = buildReportRows(rows, reportHeaderRowText(rows), sink, scratch, progress, {}))
        return error;
    return sink(std::string(kTableEnd) + std::string(kBodyEnd));
}

std::string reportBodyText(const RowSource &rows, const FilePlace &scratch)
{
    std::string all;
    buildReportBody(rows, [&all](std::string_view text) {
        all += text;
        return 0;
    }, scratch);
    return all;
}

Outcome WriteReportHead(const FilePlace &report)
{
    CheckedFile file;
    if (file.createNoFollow(report))
        return Outcome {};
    int error = 0;
    for (std::string_view piece : kHeadPieces) {
        if ((error = file.write(piece)))
            break;
    }
    return finishReportFile(file, error);
}

Outcome AppendReportText(const FilePlace &report, std::string_view text)
{
    CheckedFile file;
    if (file.openAppendNoFollow(report))
        return Outcome {};
    DirectAppender out(file.descriptor());
    const int error = out.append(text);
    const int finished = out.finish();
    return finishReportFile(file, error ? error : finished);
}

Outcome writeEventReport(const FilePlace &report, const RowSource &rows, capture::JobProgress *progress,
                         int pageRows)
{
    // An earlier, longer report's pages would outlast this one's.
    removeFurtherReportPages(report);
    const int rowCount = rows.rowCount();
    const PageLayout layout { rowCount, pageRows, reportPageCount(rowCount, pageRows) };
    Outcome outcome = WriteReportHead(report);
    outcome.append(AppendReportText(report, navigationText(report, layout, 1) + reportTableOpeningText()));

    const std::string headerRow = reportHeaderRowText(rows);
    PageWriter pages(report, layout, headerRow);
    Outcome body;
    if (pages.openFirst()) {
        TextBreaks breaks;
        if (layout.paged())
            breaks = { std::size_t(pageRows), [&pages](std::size_t row) { return pages.breakAt(row); } };
        int error = buildReportRows(rows, headerRow,
                                    [&pages](std::string_view text) { return pages.append(text); }, report,
                                    progress, std::move(breaks));
        if (error)
            pages.abort();
        else
            error = pages.finish();
        body = stepOutcome(error);
    }
    if (capture::cancelRequested(progress)) {
        // Cancelled: no half-written page stays behind.
        removeReportPages(report);
        return Outcome {};
    }
    outcome.append(body);
    outcome.ok = body.ok;
    return outcome;
}

} // namespace files
