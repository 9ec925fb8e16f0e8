// A classic capture file arriving as a byte stream (tcpdump -w - on another
// host), checked and cut into records as the bytes come: the file header
// first, then whole records only. Nothing in it is believed unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace capture {

// The largest record or snapshot length a stream may announce: tcpdump's
// own default snapshot length.
inline constexpr std::uint32_t kMaxStreamSnapshotLength = 262144;

struct StreamRecord
{
    std::uint32_t seconds = 0;
    std::uint32_t microseconds = 0; // nanosecond streams are given in microseconds
    std::uint32_t capturedLength = 0;
    std::uint32_t originalLength = 0;
    const unsigned char *data = nullptr; // capturedLength bytes, valid during the call
};

class PcapStreamParser
{
public:
    // Called for each whole record, in stream order; returning false stops
    // the parse (the record is not counted as taken).
    using RecordSink = std::function<bool(const StreamRecord &)>;

    // Takes the next bytes. False once the stream is bad (error() says why)
    // or the sink said stop.
    bool feed(const unsigned char *data, std::size_t size, const RecordSink &sink);

    bool headerSeen() const { return m_headerSeen; }
    std::uint32_t snapshotLength() const { return m_snapshotLength; }
    // Why the stream is not an Ethernet capture; empty while it is fine.
    const std::string &error() const { return m_error; }
    // Bytes held that do not make a whole header or record yet.
    std::size_t pendingBytes() const { return m_buffer.size() - m_start; }

private:
    bool parseHeader();
    std::uint32_t field(const unsigned char *at) const;

    std::vector<unsigned char> m_buffer;
    std::size_t m_start = 0;
    bool m_headerSeen = false;
    bool m_swapped = false;
    bool m_nanoseconds = false;
    std::uint32_t m_snapshotLength = 0;
    std::string m_error;
};

} // namespace capture
