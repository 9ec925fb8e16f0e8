// files_bench: times the capture file commands in-process.
//
//   files_bench saveas WORKING_FILE TARGET    Save As: copy plus signature file
//   files_bench load SOURCE WORKING_FILE      Load: check, copy (with the signature check
//                                             when SOURCE's NAME.md5 exists) and packet count
//   files_bench report REPORT_FILE ROWS       the HTML report of ROWS synthetic rows
//   files_bench report-before-pages REPORT_FILE ROWS
//                                             the report as one page with the fixed column widths
//                                             it had before it was split into pages (for the browser)
//   files_bench bare-table HTML_FILE FIRST COUNT
//                                             the same rows' cells from FIRST (0 is the first) as a
//                                             bare table, nothing else on the page (for the browser)
//   files_bench displayed WORKING_FILE TARGET EVERY
//                                             Save Displayed Packets As with every EVERY-th
//                                             packet shown, in reverse order (as after a sort);
//                                             the time includes opening and indexing the file
//
// Prints the elapsed seconds on one line; exits 1 when the command failed.
#include "files/capture_file_commands.h"
#include "files/capture_load.h"
#include "files/html_report.h"
#include "capture/capture_file.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <iterator>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Rows shaped like the event list's: a running number, a timestamp with the
// captured length, two addresses, a protocol word and a summary.
class SyntheticRows : public files::RowSource
{
public:
    explicit SyntheticRows(int rows) : m_rows(rows) { }
    int columnCount() const override { return 6; }
    int rowCount() const override { return m_rows; }
    std::string headerText(int column) const override
    {
        static const char *const headers[] = { "No.", "Timestamp (bytes in packet)",
                                               "Source IPv4/IPv6 (or mac)", "Dest IPv4/IPv6 (or mac)",
                                               "Protocol", "Comments" };
        return headers[column];
    }
    void cellText(int row, int column, std::string &out) const override
    {
        static const char *const sources[] = { "192.168.100.200", "10.0.0.1", "fe80::1c2d:3e4f:5a6b:7c8d",
                                               "00-1A-2B-3C-4D-5E" };
        static const char *const protocols[] = { "TCP", "UDP", "ICMPv6", "ARP" };
        static const char *const comments[] = {
            "Src Port: 443, Dst Port: 51234, Seq: 3255482213, Ack: 1102934772, Flags: ACK PSH",
            "Src Port: 53, Dst Port: 40512, Len: 120",
            "Neighbor Solicitation",
            "Who has 10.0.0.254? Tell 10.0.0.1",
        };
        char text[64];
        switch (column) {
        case 0:
            std::snprintf(text, sizeof text, "%d", row + 1);
            out = text;
            break;
        case 1:
            std::snprintf(text, sizeof text, "11/14/23 22:%02d:%02d.%06d (%d)", (row / 60000) % 60,
                          (row / 1000) % 60, (row * 997) % 1000000, 60 + row % 1455);
            out = text;
            break;
        case 2:
            out = sources[row % 4];
            break;
        case 3:
            out = sources[(row + 1) % 4];
            break;
        case 4:
            out = protocols[row % 4];
            break;
        default:
            out = comments[row % 4];
            break;
        }
    }

private:
    int m_rows;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int usage()
{
    std::fprintf(stderr, "usage: files_bench saveas WORKING_FILE TARGET | load SOURCE WORKING_FILE | "
                         "report REPORT_FILE ROWS | report-before-pages REPORT_FILE ROWS | "
                         "bare-table HTML_FILE FIRST COUNT | displayed WORKING_FILE TARGET EVERY\n");
    return 2;
}

// The report as it was before pages: one page whatever the rows, header
// cells with fixed shares of the width and nothing to keep a cell on one line.
files::Outcome writeReportBeforePages(const std::string &path, const files::RowSource &rows)
{
    files::Outcome outcome = files::writeEventReport(path, rows, nullptr, INT_MAX);
    if (!outcome.ok)
        return outcome;
    std::ifstream in(path, std::ios::binary);
    std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string noWrap = "<style type=\"text/css\">td:nth-child(-n+5) {white-space:nowrap;}</style>\r\n";
    if (const std::size_t at = page.find(noWrap); at != std::string::npos)
        page.erase(at, noWrap.size());
    const std::string opening = "\t\t<td valign=\"top\">\r\n";
    std::size_t at = page.find("<table");
    for (const char *width : { "20%", "15%", "15%", "10%", "40%" }) {
        at = page.find(opening, at);
        if (at == std::string::npos)
            break;
        const std::string widened = std::string("\t\t<td width=\"") + width + "\" valign=\"top\">\r\n";
        page.replace(at, opening.size(), widened);
        at += widened.size();
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(page.data(), std::streamsize(page.size()));
    out.close();
    outcome.ok = bool(out);
    if (!outcome.ok)
        std::fprintf(stderr, "could not rewrite %s\n", path.c_str());
    return outcome;
}

// Rows first to first + count of rows in a table with no attributes, on a page with nothing else.
bool writeBareTable(const std::string &path, const files::RowSource &rows, int first, int count)
{
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"windows-1252\"><title>bare table</title>"
                       "</head><body><table>\n";
    std::string cell;
    for (int row = first; row < first + count; ++row) {
        page += "<tr>";
        for (int column = 0; column < rows.columnCount(); ++column) {
            rows.cellText(row, column, cell);
            page += "<td>" + cell + "</td>";
        }
        page += "</tr>\n";
    }
    page += "</table></body></html>\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(page.data(), std::streamsize(page.size()));
    out.close();
    return bool(out);
}

int reportFailures(const files::Outcome &outcome)
{
    for (const files::Notice &notice : outcome.notices)
        std::fprintf(stderr, "%s\n", notice.text.c_str());
    return outcome.ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 5 && std::string(argv[1]) == "bare-table") {
        const int first = std::atoi(argv[3]);
        const int count = std::atoi(argv[4]);
        const SyntheticRows rows(first + count);
        return writeBareTable(argv[2], rows, first, count) ? 0 : 1;
    }
    if (argc != 4 && !(argc == 5 && std::string(argv[1]) == "displayed"))
        return usage();
    const std::string command = argv[1];
    const auto start = std::chrono::steady_clock::now();
    files::Outcome outcome;
    if (command == "saveas") {
        outcome = files::saveWorkingCaptureAs(argv[2], argv[3]);
    } else if (command == "load") {
        files::PreparedLoad load = files::prepareLoad(argv[2], argv[3]);
        outcome = load.outcome;
        const files::Outcome committed = files::commitLoad(load);
        outcome.append(committed);
        outcome.ok = committed.ok;
        for (const files::Notice &notice : files::loadedFileNotices(load))
            outcome.add(notice);
    } else if (command == "displayed") {
        std::string error;
        const auto file = capture::CaptureFile::open(argv[2], &error);
        const std::vector<std::uint64_t> offsets = file ? file->recordOffsets() : std::vector<std::uint64_t>();
        const std::uint32_t every = std::uint32_t(std::max(1, std::atoi(argv[4])));
        std::vector<std::uint32_t> rows;
        for (std::uint32_t packet = 0; packet < offsets.size(); packet += every)
            rows.push_back(packet);
        std::reverse(rows.begin(), rows.end());
        files::PreparedSave save = files::prepareSaveDisplayed(file.get(), offsets, rows, argv[2], argv[3]);
        outcome = save.outcome;
        const files::Outcome committed = files::commitSaveAs(save);
        outcome.append(committed);
        outcome.ok = committed.ok;
    } else if (command == "report") {
        const SyntheticRows rows(std::atoi(argv[3]));
        outcome = files::writeEventReport(argv[2], rows);
    } else if (command == "report-before-pages") {
        const SyntheticRows rows(std::atoi(argv[3]));
        outcome = writeReportBeforePages(argv[2], rows);
    } else {
        return usage();
    }
    std::printf("%.3f\n", secondsSince(start));
    return reportFailures(outcome);
}
