// One packet as read from a capture file: its record header and captured bytes.
#pragma once

#include "byte_reader.h"
#include "link_type.h"

#include <cstdint>

namespace decode {

struct PacketRecord
{
    std::int64_t seconds = 0; // capture time, seconds since 1970-01-01 UTC
    std::uint32_t micros = 0; // 0..999999
    std::uint32_t capturedLength = 0; // bytes stored for the packet
    std::uint32_t wireLength = 0; // length on the wire
    const std::uint8_t *bytes = nullptr; // capturedLength bytes
    std::uint16_t nanosAfterMicros = 0; // 0..999, from a file with nanosecond stamps; else 0
    LinkType link = LinkType::Ethernet; // the file's, the same for all its packets

    ByteReader reader() const { return ByteReader(bytes, capturedLength); }
};

} // namespace decode
