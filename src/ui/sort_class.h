// One sort of the event list by one column: the row order the sorted rows
// take. Works on a snapshot of the rows, so it can run on a worker thread
// while the list stays as it is.
//
// Each row gets a fixed-size key, the first 16 bytes of its lower-cased cell,
// built on every core; rows are sorted by key, and only rows whose keys tie
// with more text to come are compared by their full cells afterwards.
#pragma once

#include "capture/job_progress.h"
#include "ui/event_rows.h"

#include <cstdint>
#include <vector>

class CSortClass
{
public:
    enum class Kind { Text }; // the only comparison the list uses

    CSortClass(EventRows rows, int column, Kind kind = Kind::Text);

    // The packets in their sorted row order. Rows whose cells compare equal
    // keep their present order, in either direction. Empty when progress
    // was cancelled.
    std::vector<std::uint32_t> sort(bool ascending, capture::JobProgress *progress = nullptr) const;

private:
    EventRows m_rows;
    int m_column;
};
