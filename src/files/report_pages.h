// A long event report is split into pages of a few thousand rows: a browser
// lays out a table of a million rows for minutes and gigabytes, or never.
// The first page is the report file itself ("pkttmp.html"), the others lie
// beside it, numbered from 2 ("pkttmp-2.html", "pkttmp-3.html", ...).
#pragma once

#include "capture/working_folder.h"

#include <string>

namespace files {

using capture::FilePlace;

// Rows a page holds at most; a list of no more rows is one page.
inline constexpr int kReportPageRows = 10000;

// Pages for rows rows, pageRows a page: at least one.
int reportPageCount(int rows, int pageRows = kReportPageRows);
// The file name (no folder) of page number page (1 is the first) of the
// report at report.
std::string reportPageFileName(const FilePlace &report, int page);
// Where page number page of the report at report is.
FilePlace reportPagePlace(const FilePlace &report, int page);

// Removes every page past the first beside report, of this run or any
// earlier one, never through a link; their blocks are freed on a thread of
// their own.
void removeFurtherReportPages(const FilePlace &report);
// Removes the report and every further page.
void removeReportPages(const FilePlace &report);

} // namespace files
