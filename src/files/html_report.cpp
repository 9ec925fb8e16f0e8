#include "files/html_report.h"

#include "capture/job_progress.h"
#include "files/checked_file.h"
#include "files/direct_appender.h"
#include "files/file_error.h"

#include <algorithm>
#include <cerrno>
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
    "text-align:center;min-width:1062px;}p {font-family:\"Arial\"; font-size:12;}    --></style>\r\n",
    "</head>\r\n<body BGCOLOR=\"#FFFFFF\" TEXT=\"#000000\">\r\n",
    "<p align=\"right\"><font face=\"Arial\" size=\"2\"><a href=\"javascript:window.print();\">"
    "Print this page</A></font></p>\r\n\r\n",
};
constexpr std::string_view kCellSpan = "<span style=\"font size:12;\">\r\n";
constexpr std::string_view kTableOpening =
        "<table border=\"1\" cellpadding=\"4\" cellspacing=\"1\" width=\"100%\">\r\n";
constexpr std::string_view kRowStart = "\t<tr>\r\n";
constexpr std::string_view kRowEnd = "\t</tr>\r\n";
// The header cells of the first five columns carry widths; the Comments
// header cell opens like a data cell.
constexpr std::string_view kHeaderCellOpenings[] = {
    "\t\t<td width=\"20%\" valign=\"top\">\r\n", "\t\t<td width=\"15%\" valign=\"top\">\r\n",
    "\t\t<td width=\"15%\" valign=\"top\">\r\n", "\t\t<td width=\"10%\" valign=\"top\">\r\n",
    "\t\t<td width=\"40%\" valign=\"top\">\r\n",
};
constexpr std::string_view kCellOpening = "\t\t<td valign=\"top\">\r\n";
constexpr std::string_view kHeaderTextStart = "\t\t<B>";
constexpr std::string_view kHeaderCellEnd = "</B></span></td>\r\n";
constexpr std::string_view kCellTextStart = "\t\t";
constexpr std::string_view kCellEnd = "</span></td>\r\n";
constexpr std::string_view kPageEnd = "</table>\r\n</span></body></html>";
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

// Closes a report file after its writes: any failure is the user's to see.
Outcome finishReportFile(CheckedFile &file, int error)
{
    if (error == ECANCELED) {
        file.abort();
        return Outcome {};
    }
    if (error)
        file.abort();
    else
        error = file.close();
    if (error)
        return failedStep(error);
    return Outcome { true, {} };
}

// Appends to the report through the text a writer hands on.
Outcome appendToReport(const FilePlace &report,
                       const std::function<int(const std::function<int(std::string_view)> &)> &writeAll)
{
    CheckedFile file;
    if (file.openAppendNoFollow(report))
        return Outcome {};
    DirectAppender out(file.descriptor());
    const int error = writeAll([&out](std::string_view text) { return out.append(text); });
    const int finished = out.finish();
    return finishReportFile(file, error ? error : finished);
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
    return std::string(kTableOpening) + std::string(kRowStart) + std::string(kCellSpan);
}

int buildReportBody(const RowSource &rows, const std::function<int(std::string_view)> &sink,
                    const FilePlace &scratch, capture::JobProgress *progress)
{
    std::string text;
    const int columns = rows.columnCount();
    for (int column = 0; column < columns; ++column) {
        const std::size_t opening = std::size_t(column);
        text += opening < std::size(kHeaderCellOpenings) ? kHeaderCellOpenings[opening] : kCellOpening;
        text += kCellSpan;
        text += kHeaderTextStart;
        text += std::string_view(rows.headerText(column)).substr(0, kHeaderTextLimit);
        text += kHeaderCellEnd;
    }
    text += kRowEnd;
    RowTextShares shares(sink, progress);
    const auto appendRow = [columns](std::string &out, const std::string_view *cells) {
        std::size_t bytes = kRowStart.size() + kRowEnd.size() + std::size_t(columns) * kCellFrameBytes;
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
    const int error = rows.forEachRowBlock([&](int, int, const std::vector<std::string_view> &cells) {
        return shares.handOn(cells, std::size_t(columns), text, appendRow);
    }, scratch, progress);
    if (int finished = shares.finish(); finished && !error)
        return finished;
    if (error)
        return error;
    text += kPageEnd;
    return sink(text);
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
    return appendToReport(report, [text](const auto &write) { return write(text); });
}

Outcome writeEventReport(const FilePlace &report, const RowSource &rows, capture::JobProgress *progress)
{
    Outcome outcome = WriteReportHead(report);
    outcome.append(AppendReportText(report, reportTableOpeningText()));
    const Outcome body = appendToReport(
            report, [&](const auto &write) { return buildReportBody(rows, write, report, progress); });
    if (capture::cancelRequested(progress)) {
        // Cancelled: no half-written page stays behind.
        removeInBackground(report);
        return Outcome {};
    }
    outcome.append(body);
    outcome.ok = body.ok;
    return outcome;
}

} // namespace files
