#include "eventlist/previous_row_times.h"

#include <limits>

namespace rowtime {

bool basesFromRowAbove(const EventRows &rows, const fileorder::PacketSet &set, std::size_t begin,
    std::size_t end, std::vector<std::int64_t> &byRank, capture::JobProgress *progress)
{
    constexpr std::int64_t kUnread = std::numeric_limits<std::int64_t>::min();
    std::vector<std::int64_t> times(set.size(), kUnread);
    // Not counted as progress: the pass that needs the bases counts these packets.
    if (!fileorder::visitInFileOrder(
            rows, set, nullptr, [] { return 0; },
            [&](int, std::uint32_t, std::size_t rank, const decode::PacketRecord *record) {
                if (record)
                    times[rank] = decode::captureMicros(record->seconds, record->micros);
            })
        || capture::cancelRequested(progress))
        return false;
    const auto &order = rows.order();
    byRank.assign(set.size(), 0);
    for (std::size_t row = begin; row < end; ++row) {
        const std::uint32_t packet = order[row];
        if (!set.contains(packet))
            continue;
        std::int64_t base = times[set.rank(packet)];
        if (row > 0) {
            const std::uint32_t above = order[row - 1];
            if (row > begin) {
                if (set.contains(above) && times[set.rank(above)] != kUnread)
                    base = times[set.rank(above)];
            } else {
                rows.packetMicros(above, base); // the one row above the range
            }
        }
        byRank[set.rank(packet)] = base == kUnread ? 0 : base;
    }
    return true;
}

} // namespace rowtime
