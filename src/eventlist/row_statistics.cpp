#include "eventlist/row_statistics.h"

#include "eventlist/file_order_pass.h"

std::optional<files::CaptureStatistics> statisticsOfRows(const EventRows &rows, capture::JobProgress *progress)
{
    if (!rows.file() || rows.isHintRow())
        return files::CaptureStatistics {};
    // Every packet shows in one row at most: as many rows as packets are all of them.
    if (rows.order().size() == rows.offsets().size())
        return files::computeCaptureStatistics(*rows.file(), rows.offsets(), nullptr, progress);
    const std::vector<std::uint32_t> packets = fileorder::packetsInFileOrder(rows, progress);
    if (capture::cancelRequested(progress))
        return std::nullopt;
    return files::computeCaptureStatistics(*rows.file(), rows.offsets(), &packets, progress);
}
