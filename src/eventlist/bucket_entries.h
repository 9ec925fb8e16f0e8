// The entries of a long list's buckets (see row_text_buckets.h): a row is
// written as its packet's record header and the first bytes of its frame that
// its cells read, and its cells are made again from them when its bucket is
// read back, on every core.
#pragma once

#include "decode/event_row.h"
#include "decode/packet_record.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rowtext {

// Appends the entry of the row at place row of its bucket, which shows
// packet; record is null when the packet's record could not be read (its
// cells are empty then).
void appendEntry(std::string &out, std::uint32_t row, std::uint32_t packet, const decode::PacketRecord *record);

// A row's capture time and captured length, kept when its time is counted
// from the row above: that row may be in the bucket before.
struct RowTime
{
    std::int64_t micros = 0;
    std::uint32_t capturedLength = 0;
    bool read = false;
};

// A bucket read back, and its rows' cells made from its entries.
struct BucketCells
{
    std::string entries; // as read
    std::vector<std::uint64_t> at; // the entries' places, as written
    std::vector<std::string> texts; // the cells' texts, a share of the entries each
    std::vector<std::string_view> cells; // row by row, column by column, into texts
    std::vector<RowTime> times; // by row, when counted from the row above
    std::string timeTexts; // the Timestamp cells then
};

// Makes the cells of a bucket of rows rows from the entries read into
// bucket.entries, the times as time says (or, with timeFromRowAbove, the
// rows' times kept for timesFromRowAbove); rows without an entry (they show
// no packet of the file) have empty cells. False when the entries are not a
// whole number of entries of its rows.
bool makeCells(
    BucketCells &bucket, std::size_t rows, const decode::TimeBase &time, bool timeFromRowAbove);

// Sets the Timestamp cells of a bucket made with timeFromRowAbove, in row
// order; above is the time of the row before the bucket (the last bucket's
// last row), and becomes this bucket's last.
void timesFromRowAbove(BucketCells &bucket, RowTime &above);

} // namespace rowtext
