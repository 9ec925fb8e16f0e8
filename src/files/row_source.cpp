#include "files/row_source.h"

#include "capture/job_progress.h"

namespace files {

bool RowSource::rowsCellTexts(int first, int count, std::vector<std::string> &cells,
    capture::JobProgress *progress) const
{
    constexpr int kRowsBetweenChecks = 4096;
    const int columns = columnCount();
    cells.resize(std::size_t(count > 0 ? count : 0) * std::size_t(columns > 0 ? columns : 0));
    std::size_t at = 0;
    for (int row = first; row < first + count; ++row) {
        if ((row - first) % kRowsBetweenChecks == 0 && capture::cancelRequested(progress))
            return false;
        for (int column = 0; column < columns; ++column)
            cellText(row, column, cells[at++]);
    }
    return true;
}

} // namespace files
