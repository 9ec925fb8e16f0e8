#include "eventlist/list_expression_filter.h"

#include "eventlist/event_rows.h"
#include "eventlist/file_order_pass.h"

#include <atomic>

namespace listfilter {

std::vector<std::uint32_t> packetsOfRowsMatching(
    const EventRows &rows, const capture::FilterProgram &program, capture::JobProgress *progress)
{
    if (rows.isHintRow() || !rows.file())
        return {};
    const EventRows::Order &order = rows.order();
    if (progress)
        progress->setTotal(order.size());
    const fileorder::PacketSet set(rows, 0, order.size(), progress);
    if (capture::cancelRequested(progress))
        return {};
    // One bit a packet of the file: small enough to stay in the caches
    // while the rows are put back in their order.
    std::vector<std::uint64_t> passing((set.packetCount() + 63) / 64, 0);
    std::atomic<std::size_t> passed { 0 };
    const bool finished = fileorder::visitInFileOrder(
        rows, set, progress, [&program] { return capture::FilterProgram::Matcher(program); },
        [&](const capture::FilterProgram::Matcher &matcher, std::uint32_t packet, std::size_t,
            const decode::PacketRecord *record) {
            if (!record || !matcher.matches(*record))
                return;
            // Two workers may share a word at the edges of their runs.
            std::atomic_ref<std::uint64_t>(passing[packet / 64])
                .fetch_or(std::uint64_t(1) << (packet % 64));
            passed.fetch_add(1, std::memory_order_relaxed);
        });
    if (!finished)
        return {};
    std::vector<std::uint32_t> kept;
    if (passed.load() == 0)
        return kept;
    // A packet shown in two rows keeps both.
    kept.reserve(passed.load());
    for (const std::uint32_t packet : order) {
        if (set.contains(packet) && (passing[packet / 64] >> (packet % 64) & 1u))
            kept.push_back(packet);
    }
    return kept;
}

} // namespace listfilter
