// The clipboard texts of Copy Selected Row and Copy All Rows: every cell
// followed by a tab (the last one too), every line ended by "\r\n". An empty
// result means nothing is to be placed on the clipboard.
#pragma once

#include "files/row_source.h"

#include <string>

namespace capture {
class JobProgress;
}

namespace files {

// One line: the cells of row, each cut at 1023 characters. Empty for no
// selection (row < 0) or a row that isn't there.
std::string selectedRowClipboardText(const RowSource &rows, int row);
// The header line (texts cut at 255 characters), then every row with its
// cells whole. Empty when the list has no columns, or when cancelled through
// progress.
std::string allRowsClipboardText(const RowSource &rows, capture::JobProgress *progress = nullptr);

} // namespace files
