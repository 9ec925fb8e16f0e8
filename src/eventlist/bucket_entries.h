// The entries of a long list's buckets (see row_text_buckets.h): a row is
// written as its packet's record header and the first bytes of its frame that
// its cells read, and its cells are made again from them when its bucket is
// read back, on every core.
#pragma once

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

// A bucket read back, and its rows' cells made from its entries.
struct BucketCells
{
    std::string entries; // as read
    std::vector<std::uint64_t> at; // the entries' places, as written
    std::vector<std::string> texts; // the cells' texts, a share of the entries each
    std::vector<std::string_view> cells; // row by row, column by column, into texts
};

// Makes the cells of a bucket of rows rows from the entries read into
// bucket.entries; rows without an entry (they show no packet of the file)
// have empty cells. False when the entries are not a whole number of
// entries of its rows.
bool makeCells(BucketCells &bucket, std::size_t rows);

} // namespace rowtext
