// Bounds-checked access to the captured bytes of one packet.
//
// Every read of packet bytes goes through this class: a field whose bytes lie
// beyond the captured length reads as "missing" (an empty optional), never as
// memory past the end of the capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace decode {

class ByteReader
{
public:
    ByteReader() = default;
    ByteReader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) { }

    std::size_t size() const { return m_size; }
    bool has(std::size_t offset, std::size_t count) const
    {
        return offset <= m_size && count <= m_size - offset;
    }

    std::optional<std::uint8_t> u8(std::size_t offset) const
    {
        if (!has(offset, 1))
            return std::nullopt;
        return m_data[offset];
    }
    std::optional<std::uint16_t> be16(std::size_t offset) const
    {
        if (!has(offset, 2))
            return std::nullopt;
        return std::uint16_t((m_data[offset] << 8) | m_data[offset + 1]);
    }
    std::optional<std::uint32_t> be32(std::size_t offset) const
    {
        if (!has(offset, 4))
            return std::nullopt;
        return (std::uint32_t(m_data[offset]) << 24) | (std::uint32_t(m_data[offset + 1]) << 16)
                | (std::uint32_t(m_data[offset + 2]) << 8) | std::uint32_t(m_data[offset + 3]);
    }
    // Copies count bytes to out; false (and out untouched) when any is missing.
    bool copy(std::size_t offset, std::size_t count, std::uint8_t *out) const
    {
        if (!has(offset, count))
            return false;
        for (std::size_t i = 0; i < count; ++i)
            out[i] = m_data[offset + i];
        return true;
    }
    // The bytes from offset to the end; empty when offset is past the end.
    ByteReader from(std::size_t offset) const
    {
        if (offset >= m_size)
            return {};
        return ByteReader(m_data + offset, m_size - offset);
    }

private:
    const std::uint8_t *m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace decode
