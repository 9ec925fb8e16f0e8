/*
 * Cuts a byte stream into capture records, however the bytes happen to be split between calls.
 * feed() appends the new bytes, has parseHeader() check the file header once enough have come,
 * then hands each whole record to the sink and keeps the remainder for the next call. m_start
 * marks the first byte not yet taken. A format error is kept in m_error and makes later calls fail
 * at once.
 */
#include "capture/pcap_stream.h"

#include "capture/savefile_format.h"

#include <cstring>

namespace capture {

namespace {
constexpr std::uint32_t kEthernet = 1;

std::uint32_t swapped(std::uint32_t value)
{
    return __builtin_bswap32(value);
}
} // namespace

std::uint32_t PcapStreamParser::field(const unsigned char *at) const
{
    std::uint32_t value;
    // Copied rather than read through a pointer, because a record of odd length leaves the next
    // header unaligned.
    std::memcpy(&value, at, sizeof value);
    return m_swapped ? swapped(value) : value;
}

bool PcapStreamParser::parseHeader()
{
    const unsigned char *header = m_buffer.data() + m_start;
    std::uint32_t magic;
    std::memcpy(&magic, header, sizeof magic);
    // The magic number shows the sender's byte order: if it matches only after swapping, the other
    // header fields need swapping too.
    if (magic == savefile::kMagicMicros || magic == savefile::kMagicNanos) {
        m_swapped = false;
    } else if (swapped(magic) == savefile::kMagicMicros
        || swapped(magic) == savefile::kMagicNanos) {
        m_swapped = true;
        magic = swapped(magic);
    } else {
        m_error = "it does not begin with a capture file header";
        return false;
    }
    m_nanoseconds = magic == savefile::kMagicNanos;
    std::uint16_t major;
    std::memcpy(&major, header + 4, sizeof major);
    // field() reads 32 bits, so this 16-bit value is swapped by hand: 0x0200 becomes 2.
    if (m_swapped)
        major = std::uint16_t(major >> 8 | major << 8);
    if (major != 2) {
        m_error = "its capture file version is " + std::to_string(major) + ", not 2";
        return false;
    }
    m_snapshotLength = field(header + 16);
    // This bound also limits how many bytes feed() gathers while waiting for one record.
    if (m_snapshotLength == 0 || m_snapshotLength > kMaxStreamSnapshotLength) {
        m_error = "its snapshot length " + std::to_string(m_snapshotLength) + " is out of range";
        return false;
    }
    // The upper bits may carry frame check sequence details; the type is below.
    const std::uint32_t linkType = field(header + 20) & 0x03ffffff;
    if (linkType != kEthernet) {
        m_error = "its link type is " + std::to_string(linkType) + ", not Ethernet";
        return false;
    }
    m_start += savefile::kFileHeaderSize;
    m_headerSeen = true;
    return true;
}

bool PcapStreamParser::feed(const unsigned char *data, std::size_t size, const RecordSink &sink)
{
    if (!m_error.empty())
        return false;
    // Bytes already taken go before the buffer grows.
    if (m_start > 0 && m_start >= m_buffer.size() / 2) {
        // Moving the rest down only when at least half the buffer is taken saves copying: with 300
        // bytes held, 100 taken ones stay and 150 are removed.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + std::ptrdiff_t(m_start));
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
    if (!m_headerSeen) {
        if (pendingBytes() < savefile::kFileHeaderSize)
            return true;
        if (!parseHeader())
            return false;
    }
    while (pendingBytes() >= savefile::kRecordHeaderSize) {
        const unsigned char *header = m_buffer.data() + m_start;
        StreamRecord record;
        record.seconds = field(header);
        record.microseconds = field(header + 4);
        record.capturedLength = field(header + 8);
        record.originalLength = field(header + 12);
        // Checked before waiting for the data, or a false length would let the buffer grow without
        // end.
        if (record.capturedLength > m_snapshotLength) {
            m_error = "a record holds " + std::to_string(record.capturedLength)
                + " bytes, more than the snapshot length " + std::to_string(m_snapshotLength);
            return false;
        }
        // The loop condition ensures that the subtraction cannot wrap below zero.
        if (pendingBytes() - savefile::kRecordHeaderSize < record.capturedLength)
            break;
        if (m_nanoseconds)
            record.microseconds /= 1000;
        // Points into m_buffer, which the next feed() may move; a sink that needs the bytes longer
        // must copy them.
        record.data = header + savefile::kRecordHeaderSize;
        // m_start has not moved yet, so a refused record still counts in pendingBytes().
        if (!sink(record))
            return false;
        m_start += savefile::kRecordHeaderSize + record.capturedLength;
    }
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    return true;
}

} // namespace capture
