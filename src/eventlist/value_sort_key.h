// Sort keys that order the number, time and address cells of the event list
// by what they stand for instead of by their text: bytes whose order, byte
// by byte, is the order of the values (fixed-width, big-endian).
//
// - "No.": by the packet's number.
// - Timestamp: by the capture time (seconds, then the fraction, down to the
//   nanosecond when the file has it), then by the captured length in
//   parentheses; so 12/13/25 comes before 01/05/26. Times shown in seconds
//   from a base sort by those seconds, negative ones first.
// - Source and Dest: IPv4 addresses first, by address; then IPv6 addresses,
//   by address; then MAC addresses, by their bytes in order; then the cells
//   that hold no address (a frame too short for it: empty), by their text.
// - Protocol and Comments are words and sentences: they keep the text key.
//
// Descending is ascending turned round, so there the cells without an
// address come first. Equal keys are left to the sort, which puts such
// rows in file order in either direction.
#pragma once

#include "eventlist/event_rows.h"

#include <cstdint>
#include <string>

namespace valuesort {

// Whether column has value keys; the others sort by their text.
bool hasValueKeys(int column);

// The key of the cell of column of the packet at position packet (from 0)
// whose record is record; null when the record could not be read. time is
// the Timestamp cell's.
void appendValueKey(std::string &out, int column, std::uint32_t packet,
    const decode::PacketRecord *record, const decode::TimeBase &time = {});

} // namespace valuesort
