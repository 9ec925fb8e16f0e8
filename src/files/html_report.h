// The event list as an HTML page at the report path, in windows-1252 with
// "\r\n" line ends, written in three openings of the file: the head, the
// table's opening, then the header row and every data row.
#pragma once

#include "capture/working_folder.h"

#include "files/outcome.h"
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
// Builds the header row, the data rows and the page's end, handing the text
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
// The whole report. ok when the last block was written, which is when the
// browser is to be started; each step runs even when an earlier one failed.
// Cancelled through progress: the report file is removed, nothing shown.
// Temporary files, when the list needs them, go beside the report.
Outcome writeEventReport(const FilePlace &report, const RowSource &rows,
                         capture::JobProgress *progress = nullptr);

} // namespace files
