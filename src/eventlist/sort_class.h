// One sort of the event list by one column: the row order the sorted rows
// take. Works on a snapshot of the rows, so it can run on a worker thread
// while the list stays as it is.
//
// Each row's sort key (its lower-cased cell, or a shorter key of the same
// order) is made once, on every core, in file order; rows are then sorted
// by a fixed-size piece of it (twenty-four bytes, then thirty-two), byte by
// byte into buckets, and only rows tied on a piece with more key to come are
// sorted again by the next piece. The first sort is split over the cores at
// a sampled median, and the tied runs are ordered on every core.
#pragma once

#include "capture/job_progress.h"
#include "eventlist/event_rows.h"

#include <cstdint>
#include <vector>

class CSortClass
{
public:
    // Text: the cells' lower-cased text. Value: numbers, times and addresses
    // by what they stand for (value_sort_key.h), the other columns by text.
    enum class Kind { Text, Value };

    CSortClass(EventRows rows, int column, Kind kind = Kind::Text);

    // The packets in their sorted row order. Rows whose cells compare equal
    // stand in file order (by packet number), in either direction, whatever
    // order the rows had before. Empty when progress was cancelled.
    std::vector<std::uint32_t> sort(bool ascending, capture::JobProgress *progress = nullptr) const;

private:
    EventRows m_rows;
    int m_column;
    Kind m_kind;
};
