// The cell texts of a long list out of file order, in row order, after one
// pass over the capture in file order: as the pass reaches a packet, its
// record header and the first bytes of its frame that the row's cells read
// are appended to the temporary file (a bucket) of the range of rows that
// holds the row; then each bucket in row order is read back, its rows' cells
// made and handed on in order. The rows wait on the disk, not in memory, so
// a list many times larger than memory costs one read of the capture and one
// write and read of its packets' first bytes, instead of one sweep over the
// capture for every block of rows.
#pragma once

#include "capture/job_progress.h"
#include "capture/working_folder.h"
#include "eventlist/event_rows.h"
#include "files/row_source.h"

#include <cstddef>

namespace rowtext {

// Buckets at most: each is an open file while the pass runs.
inline constexpr std::size_t kMostBuckets = 512;

// files::RowSource::forEachRowBlock for rows that show packets (not the hint
// row), through buckets of bucketRows rows each (more when there would be
// more than kMostBuckets); a block handed to take is one bucket's rows. The
// buckets are private files in scratch's folder whose names are removed as
// soon as they are made, so none stays behind whatever happens.
int forEachRowBlockThroughBuckets(const EventRows &rows, const files::RowBlockTaker &take,
    const capture::FilePlace &scratch, capture::JobProgress *progress,
    std::size_t bucketRows = std::size_t(files::kTextBlockRows));

} // namespace rowtext
