#include "files/clipboard_text.h"

#include "capture/job_progress.h"

#include <algorithm>
#include <string_view>
#include <vector>
#include <system_error>
#include <thread>

namespace files {

namespace {
// The list control's text buffers: 1024 characters for a cell, 256 for a
// header, each including the terminating NUL.
constexpr std::size_t kSelectedCellLimit = 1023;
constexpr std::size_t kHeaderLimit = 255;
constexpr std::string_view kCellEnd = "\t";
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kRowsBetweenChecks = 4096;

// A cancelled text may be gigabytes, which take the kernel a third of a
// second to take back: that is not on the way back to the window.
void freeInBackground(std::string text)
{
    try {
        std::thread([text = std::move(text)] { }).detach();
    } catch (const std::system_error &) {
    }
}
} // namespace

std::string selectedRowClipboardText(const RowSource &rows, int row)
{
    if (row < 0 || row >= rows.rowCount())
        return {};
    std::string text;
    std::string cell;
    for (int column = 0; column < rows.columnCount(); ++column) {
        rows.cellText(row, column, cell);
        text += std::string_view(cell).substr(0, kSelectedCellLimit);
        text += kCellEnd;
    }
    text += kLineEnd;
    return text;
}

std::string allRowsClipboardText(const RowSource &rows, capture::JobProgress *progress)
{
    const int columns = rows.columnCount();
    if (columns <= 0)
        return {};
    const int rowCount = rows.rowCount();
    std::string text;
    for (int column = 0; column < columns; ++column) {
        text += std::string_view(rows.headerText(column)).substr(0, kHeaderLimit);
        text += kCellEnd;
    }
    text += kLineEnd;
    if (progress)
        progress->setTotal(std::uint64_t(rowCount));
    std::vector<std::string> cells;
    for (int first = 0; first < rowCount; first += kTextBlockRows) {
        const int count = std::min(kTextBlockRows, rowCount - first);
        if (!rows.rowsCellTexts(first, count, cells, progress) || capture::cancelRequested(progress)) {
            freeInBackground(std::move(text));
            return {};
        }
        for (std::size_t at = 0; at < cells.size();) {
            for (int column = 0; column < columns; ++column) {
                text += cells[at++];
                text += kCellEnd;
            }
            text += kLineEnd;
        }
        if (progress)
            progress->setDone(std::uint64_t(first + count));
    }
    return text;
}

} // namespace files
