// Classic savefiles of other versions than 2.4 read exactly as libpcap reads
// them: it swaps the two length fields of old versions and refuses newer ones.
#include "capture/capture_file.h"
#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include <pcap/pcap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

using namespace testsupport;

namespace {

// The common form both readers are reduced to, so that one defaulted comparison covers lengths,
// bytes and the fraction of the second. Whole seconds are not part of it.
struct Record
{
    std::uint32_t captured;
    std::uint32_t wire;
    Bytes bytes;
    std::int64_t micros;
    bool operator==(const Record &) const = default;
};

// Records as libpcap reads them; nullopt when it refuses the file.
std::optional<std::vector<Record>> readByLibpcap(const std::string &path)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_open_offline(path.c_str(), error);
    if (!handle)
        return std::nullopt;
    std::vector<Record> records;
    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    // pcap_next_ex returns 1 for each packet and a negative number at the end of the file or on an
    // error, so either one ends the loop with the records read so far. The bytes are copied
    // because libpcap may reuse its buffer on the next call.
    while (pcap_next_ex(handle, &header, &data) == 1)
        records.push_back({ header->caplen, header->len, Bytes(data, data + header->caplen),
            header->ts.tv_usec });
    pcap_close(handle);
    return records;
}

std::optional<std::vector<Record>> readByCaptureFile(const std::string &path)
{
    std::string error;
    const auto file = capture::CaptureFile::open(path, &error);
    if (!file)
        return std::nullopt;
    std::vector<Record> records;
    std::uint64_t offset = file->firstRecordOffset();
    decode::PacketRecord record;
    // Nothing else in the loop changes offset: next moves it on to the following record, starting
    // from the first one after the file header.
    while (file->next(offset, record)) {
        const decode::ByteReader reader = record.reader();
        Bytes bytes(reader.size());
        reader.copy(0, bytes.size(), bytes.data());
        records.push_back({ record.capturedLength, record.wireLength, bytes, record.micros });
    }
    return records;
}

// Writes the value in the file's own byte order: 4 becomes 00 04 in a big-endian file and 04 00 in
// a little-endian one. The casts keep the low byte.
void put16(Bytes &file, std::size_t at, std::uint16_t value, bool bigEndian)
{
    file[at] = std::uint8_t(bigEndian ? value >> 8 : value);
    file[at + 1] = std::uint8_t(bigEndian ? value : value >> 8);
}

// Swaps the captured and wire length fields of every record in place, as
// writers before 2.3 stored them.
void storeLengthsSwapped(Bytes &file, const std::vector<TestPacket> &packets)
{
    // The records start after the 24-byte file header.
    std::size_t at = 24;
    for (const TestPacket &packet : packets) {
        // A record header is 16 bytes: seconds, fraction, captured length, wire length. Skipping 8
        // reaches the two lengths, and exchanging them as raw bytes works for both byte orders.
        std::uint8_t *fields = file.data() + at + 8;
        std::swap_ranges(fields, fields + 4, fields + 4);
        // The step uses the packet's own size, since the captured field in the file now holds the
        // wire length.
        at += 16 + packet.bytes.size();
    }
}

} // namespace

TEST(CaptureFileVersions, EachVersionReadsAsLibpcapReadsIt)
{
    const TempDir dir;

    // Cut short by the snapshot: the captured length is below the wire
    // length, so a swap shows.
    const Bytes frame = FrameBuilder()
                            .ethernet(mac("ff:ff:ff:ff:ff:ff"), mac("00:11:22:33:44:55"), 0x88B5)
                            .text("payload")
                            .take();
    // The third number goes into the fraction field as it stands: 1500 means 1500 microseconds in
    // a microsecond file, but 1 whole microsecond in a nanosecond file.
    const std::vector<TestPacket> packets
        = { { frame, 1700000000, 1500, 200 }, { frame, 1700000001, 2500, 90 } };

    int inPlace = 0;
    for (const bool bigEndian : { false, true }) {
        for (const bool nanoseconds : { false, true }) {
            for (const std::uint16_t minor : { 2, 3, 4, 5 }) {
                for (const bool swappedLengths : { false, true }) {
                    SCOPED_TRACE(testing::Message()
                        << "2." << minor << (bigEndian ? " big" : " little")
                        << (swappedLengths ? " lengths swapped" : "")
                        << (nanoseconds ? " ns" : ""));
                    Bytes file = buildSavefile(
                        packets, { .bigEndian = bigEndian, .nanoseconds = nanoseconds });
                    // The minor version sits at offset 6, after the 4-byte magic and the 2-byte
                    // major version.
                    put16(file, 6, minor, bigEndian);
                    if (swappedLengths)
                        storeLengthsSwapped(file, packets);
                    const std::string path = dir + "/version.pcap";
                    writeFile(path, file);

                    const auto expected = readByLibpcap(path);
                    const auto actual = readByCaptureFile(path);
                    // Refusing is part of the behaviour compared: both readers must accept the
                    // file or both must refuse it.
                    EXPECT_EQ(actual.has_value(), expected.has_value());
                    if (expected && actual) {
                        EXPECT_EQ(*actual, *expected);
                    }
                    // Laid out as its version says, a file gives the packets built.
                    const bool asItsVersionSays = minor == 3 || (minor < 3) == swappedLengths;
                    // For 2.2 the swapped layout is the right one, for 2.4 the straight one. For
                    // 2.3 both give the built packets, because libpcap swaps there only when the
                    // captured length exceeds the wire length. 2.5 stays out, as it is refused.
                    if (minor <= 4 && asItsVersionSays) {
                        const int perMicro = nanoseconds ? 1000 : 1;
                        const std::vector<Record> built
                            = { { std::uint32_t(frame.size()), 200, frame, 1500 / perMicro },
                                  { std::uint32_t(frame.size()), 90, frame, 2500 / perMicro } };
                        // A refused file turns into an empty list here, which fails the comparison
                        // instead of throwing.
                        EXPECT_EQ(actual.value_or(std::vector<Record> {}), built);
                    }
                    if (minor == 4) {
                        std::string error;
                        // Adds 1 for each 2.4 file read as a classic savefile. Two byte orders,
                        // two time units and two length layouts make the 8 expected below.
                        inPlace += capture::CaptureFile::open(path, &error)->isClassicSavefile();
                    }
                }
            }
        }
    }
    // 2.4 stays on the fast path, whatever its records say.
    EXPECT_EQ(inPlace, 8);
}
