// Times counted from the row above: a row's base is the capture time of the
// packet the row above it shows, in the list's present order. The first row,
// and a row below one whose packet cannot be read, count from their own time
// (0.000000).
#pragma once

#include "capture/job_progress.h"
#include "eventlist/event_rows.h"
#include "eventlist/file_order_pass.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rowtime {

// The bases of the rows begin to end, in microseconds, by the rank in set
// (the packets of those rows) of each row's packet: the packets' times are
// read in file order, then each row takes the time of the row above. A
// packet shown in two rows takes the base of the lower one. False when
// progress was cancelled.
bool basesFromRowAbove(const EventRows &rows, const fileorder::PacketSet &set, std::size_t begin,
    std::size_t end, std::vector<std::int64_t> &byRank, capture::JobProgress *progress);

} // namespace rowtime
