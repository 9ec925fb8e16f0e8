// The clipboard texts of Copy Selected Row and Copy All Rows: every cell
// followed by a tab (the last one too), every line ended by "\r\n". An empty
// result means nothing is to be placed on the clipboard.
#pragma once

#include "files/mapped_text.h"
#include "files/outcome.h"
#include "files/row_source.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace capture {
class JobProgress;
}

namespace files {

using capture::FilePlace;

// One line: the cells of row, each cut at 1023 characters. Empty for no
// selection (row < 0) or a row that isn't there.
std::string selectedRowClipboardText(const RowSource &rows, int row);
// Hands the Copy All Rows text to sink in pieces of about a megabyte: the
// header line (texts cut at 255 characters), then every row with its cells
// whole. 0; ECANCELED when cancelled through progress; else sink's result or
// the errno of a temporary file (kept in scratch's folder while it runs).
int buildAllRowsClipboardText(const RowSource &rows, const std::function<int(std::string_view)> &sink,
    const FilePlace &scratch, capture::JobProgress *progress = nullptr);
// The whole text in memory. Empty when the list has no columns, or when
// cancelled or failed.
std::string allRowsClipboardText(const RowSource &rows, const FilePlace &scratch,
    capture::JobProgress *progress = nullptr);

// A larger text than this is not held in memory (where the clipboard would
// hold it once more as UTF-16) but built in a file and mapped.
inline constexpr std::size_t kClipboardTextInMemoryBytes = std::size_t(64) << 20;

// The Copy All Rows text as it goes to the clipboard: in memory up to
// inMemoryLimit bytes, as single-byte text; beyond, in a private file beside
// scratch that has no name, mapped, as its UTF-8 form. Neither when
// cancelled or failed (outcome says why; a cancel says nothing).
struct AllRowsText
{
    std::string text;
    std::shared_ptr<const MappedText> mapped;
    Outcome outcome;
};
AllRowsText copyAllRowsText(const RowSource &rows, const FilePlace &scratch, capture::JobProgress *progress,
    std::size_t inMemoryLimit = kClipboardTextInMemoryBytes);

} // namespace files
