// The rows of the event list whose packets pass a compiled filter
// expression, in their present order: one pass over the capture in file
// order, on every core.
#pragma once

#include "capture/filter_program.h"
#include "capture/job_progress.h"

#include <cstdint>
#include <vector>

class EventRows;

namespace listfilter {

// The packets of the rows whose packet passes program, in row order (empty
// when progress was cancelled). Rows showing no packet of the file, and
// packets that cannot be read, pass nothing.
std::vector<std::uint32_t> packetsOfRowsMatching(const EventRows &rows,
    const capture::FilterProgram &program, capture::JobProgress *progress = nullptr);

} // namespace listfilter
