// The event list as an HTML page at the report path, in windows-1252 with
// "\r\n" line ends, written in three openings of the file: the head, the
// table's opening, then the header row and every data row. A list of more
// rows than a page holds is split into pages (report_pages.h), each a whole
// page with the header row and links to the others.
#pragma once

#include "capture/working_folder.h"

#include "files/outcome.h"
#include "files/report_pages.h"
#include "files/row_source.h"

#include <functional>
#include <string>
#include <string_view>

namespace capture {
class JobProgress;
}

namespace files {

using capture::FilePlace;

std::string reportHeadText();
std::string reportTableOpeningText();
// The header row: a cell for each column, then the row's end.
std::string reportHeaderRowText(const RowSource &rows);
// Builds the header row, the data rows and the page's end of a report of one page, handing the text
// on in pieces of about a megabyte; stops at the first non-zero result of
// sink and returns it, or the errno of a temporary file (kept in scratch's
// folder while it runs). A cancel through progress ends it with ECANCELED.
int buildReportBody(const RowSource &rows, const std::function<int(std::string_view)> &sink,
                    const FilePlace &scratch, capture::JobProgress *progress = nullptr);
std::string reportBodyText(const RowSource &rows, const FilePlace &scratch);

// Creates or empties the report file (never through a symbolic link) and
// writes the head. A file that can't be created gives no notice.
Outcome WriteReportHead(const FilePlace &report);
// Appends to the existing report file; ok when the text was written. A file
// that can't be opened gives no notice.
Outcome AppendReportText(const FilePlace &report, std::string_view text);
// The whole report, in pages of pageRows rows when there are more. ok when
// the last page was written, which is when the browser is to be started on
// the first; each step of the first page runs even when an earlier one
// failed. An earlier report's further pages go first. Cancelled through
// progress: every page is removed, nothing shown. Temporary files, when the
// list needs them, go beside the report.
Outcome writeEventReport(const FilePlace &report, const RowSource &rows,
                         capture::JobProgress *progress = nullptr, int pageRows = kReportPageRows);

} // namespace files
