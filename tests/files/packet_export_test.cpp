#include "files/packet_export.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"

#include <QCryptographicHash>

#include <pcap/pcap.h>

#include <cstdio>
#include <filesystem>
#include <sys/wait.h>

using filestest::textOf;
using filestest::tsharkInstalled;
using filestest::tsharkSummary;
using testsupport::Bytes;
using testsupport::TestPacket;

namespace {
// packets counts all records in the file, while the stamp, the lengths and the bytes are those of
// the first one. The -1 values remain when the file could not be opened, so they do not pass for a
// real link type or snap length.
struct ReadBack
{
    int packets = 0;
    int linkType = -1;
    int snapLength = -1;
    long seconds = 0;
    long fraction = 0;
    std::uint32_t capturedLength = 0;
    std::uint32_t wireLength = 0;
    Bytes bytes;
};

// The file as libpcap reads it, stamps in the file's own precision.
ReadBack readWithLibpcap(const std::string &path, bool nanoseconds)
{
    ReadBack result;
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    // libpcap converts stamps to the precision asked for. Reading a nanosecond file in
    // microseconds would turn 123456789 into 123456, so the caller has to say which kind of file
    // it expects.
    pcap_t *handle = pcap_open_offline_with_tstamp_precision(
            path.c_str(), nanoseconds ? PCAP_TSTAMP_PRECISION_NANO : PCAP_TSTAMP_PRECISION_MICRO, errbuf);
    EXPECT_NE(handle, nullptr) << errbuf;
    // The expectation above does not stop the function, so a null handle has to be turned away
    // here before libpcap uses it.
    if (!handle)
        return result;
    result.linkType = pcap_datalink(handle);
    result.snapLength = pcap_snapshot(handle);
    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    int status;
    // 1 means that a packet was read. Any other status ends the loop and is checked after it.
    while ((status = pcap_next_ex(handle, &header, &data)) == 1) {
        if (result.packets++ == 0) {
            result.seconds = long(header->ts.tv_sec);
            // Despite its name, tv_usec holds nanoseconds when the file was opened with nanosecond
            // precision.
            result.fraction = long(header->ts.tv_usec);
            result.capturedLength = header->caplen;
            result.wireLength = header->len;
            // Copied at once, because the data belongs to libpcap and is valid only until the next
            // read or the close.
            result.bytes.assign(data, data + header->caplen);
        }
    }
    EXPECT_EQ(status, PCAP_ERROR_BREAK) << pcap_geterr(handle); // a clean end, not damage
    pcap_close(handle);
    return result;
}

void expectTsharkSeesTheSamePacket(const std::string &working, int position, const std::string &exported)
{
    // Leaves only this comparison out. Skipping the test from here would hide that its other
    // checks did run.
    if (!tsharkInstalled()) {
        std::printf("[  NOTE    ] tshark is not installed: read-back through tshark skipped\n");
        return;
    }
    // tshark counts frames from 1 and positions start at 0, hence the + 1. The exported file holds
    // one packet and needs no filter.
    const std::string original = tsharkSummary(working, position + 1);
    // Needed because a tshark that fails prints nothing: two empty summaries would be equal and
    // the comparison would pass.
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(tsharkSummary(exported), original);
}

// Lowest byte first, each cast keeping the low 8 bits: 70 becomes 46 00 00 00 in hex.
Bytes le32(std::uint32_t v)
{
    return { std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24) };
}

// Highest byte first: 70 becomes 00 00 00 46 in hex.
Bytes be32(std::uint32_t v)
{
    return { std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v) };
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<TestPacket> threePackets()
{
    const Bytes frame = testsupport::FrameBuilder()
                                .ethernet(testsupport::mac("00:11:22:33:44:55"),
                                          testsupport::mac("66:77:88:99:aa:bb"), 0x0800)
                                .ipv4(17, testsupport::ip4("10.0.0.1"), testsupport::ip4("10.0.0.2"), 28)
                                .udp(1000, 53, 8)
                                .take();
    // The packets differ in length, stamp and content, so an export from the wrong position shows.
    // The fractions include 1 and 999999, the latter being the largest microsecond value below a
    // full second. The third packet starts with the same bytes as the first, and its extra 30
    // bytes set it apart.
    return { { frame, 1700000000, 1 }, { Bytes(70, 0xAB), 1700000001, 250000 },
             { joined({ frame, Bytes(30, 0xCD) }), 1700000002, 999999 } };
}

// The digest as 32 lower-case hex digits with no line break, which is also the whole content
// expected in the .md5 file.
std::string md5Of(const Bytes &bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Md5)
            .toHex()
            .toStdString();
}

files::ExportPacket lookUp(const std::string &working, long long position)
{
    files::ExportLookup lookup = files::findPacketForExport(working, position);
    EXPECT_TRUE(lookup.notices.empty());
    EXPECT_TRUE(lookup.packet.has_value()) << "position " << position;
    // A failed lookup marks the test as failed and gives back an empty packet, so the caller can
    // go on without reading an absent value.
    return lookup.packet.value_or(files::ExportPacket {});
}
} // namespace

TEST(PacketExport, WritesHeaderRecordAndStoredBytesExactly)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    const std::vector<TestPacket> packets = threePackets();
    const Bytes capture = testsupport::buildSavefile(packets);
    testsupport::writeFile(working, capture);

    // The first and the last packet: one has no record before it, the other has two to step over.
    for (int position : { 0, 2 }) {
        // The chosen name has no extension, so .cap is added for the packet and .md5 for its
        // signature.
        const std::string chosen = dir + "/one" + std::to_string(position);
        const files::Outcome outcome = files::writePacketExport(lookUp(working, position), chosen);
        EXPECT_TRUE(outcome.ok);
        EXPECT_TRUE(outcome.notices.empty());
        const TestPacket &p = packets[std::size_t(position)];
        // The first 24 bytes of the capture are its file header and must be carried over
        // unchanged. Then come the 16 bytes of the record header, with seconds, fraction, stored
        // length and wire length, and the packet itself. The packet was stored whole, so both
        // lengths are the same.
        const Bytes expected = joined({ Bytes(capture.begin(), capture.begin() + 24), le32(p.seconds),
                                        le32(p.fraction), le32(std::uint32_t(p.bytes.size())),
                                        le32(std::uint32_t(p.bytes.size())), p.bytes });
        const Bytes written = testsupport::readFile(chosen + ".cap");
        EXPECT_EQ(written, expected);
        EXPECT_EQ(textOf(testsupport::readFile(chosen + ".md5")), md5Of(expected));

        const ReadBack back = readWithLibpcap(chosen + ".cap", false);
        EXPECT_EQ(back.packets, 1);
        // Link type 1 is Ethernet.
        EXPECT_EQ(back.linkType, 1);
        EXPECT_EQ(back.seconds, long(p.seconds));
        EXPECT_EQ(back.fraction, long(p.fraction));
        EXPECT_EQ(back.bytes, p.bytes);
        expectTsharkSeesTheSamePacket(working, position, chosen + ".cap");
    }
}

TEST(PacketExport, CutPacketKeepsStoredBytesAndWireLength)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    testsupport::SavefileOptions options;
    options.snapLen = 68;
    // 68 bytes are stored of a packet that was 1514 bytes long on the wire. The two lengths differ
    // here, so swapping them or writing one twice would show.
    testsupport::writeFile(working, testsupport::buildSavefile({ { Bytes(68, 0x77), 1700000005, 42, 1514 } },
                                                               options));
    // An extension given by the user is kept. The signature replaces it and does not add to it:
    // cut.pkt goes with cut.md5.
    ASSERT_TRUE(files::writePacketExport(lookUp(working, 0), dir + "/cut.pkt").ok);
    const ReadBack back = readWithLibpcap(dir + "/cut.pkt", false);
    EXPECT_EQ(back.packets, 1);
    EXPECT_EQ(back.snapLength, 68);
    EXPECT_EQ(back.capturedLength, 68u);
    EXPECT_EQ(back.wireLength, 1514u);
    EXPECT_TRUE(std::filesystem::exists(dir + "/cut.md5"));
    // File header, record header and stored bytes make 108. Nothing is filled up to the wire
    // length.
    EXPECT_EQ(testsupport::readFile(dir + "/cut.pkt").size(), 24u + 16u + 68u);
}

TEST(PacketExport, BigEndianFileExportsItsRecordInTheSameOrder)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    testsupport::SavefileOptions options;
    options.bigEndian = true;
    const std::vector<TestPacket> packets = threePackets();
    const Bytes capture = testsupport::buildSavefile(packets, options);
    testsupport::writeFile(working, capture);

    ASSERT_TRUE(files::writePacketExport(lookUp(working, 1), dir + "/be.cap").ok);
    const TestPacket &p = packets[1];
    // The copied file header tells readers the byte order of all that follows, so the record's
    // numbers must be big-endian too. In the other order a reader would take the length 70 for
    // 1174405120.
    const Bytes expected = joined({ Bytes(capture.begin(), capture.begin() + 24), be32(p.seconds),
                                    be32(p.fraction), be32(70), be32(70), p.bytes });
    EXPECT_EQ(testsupport::readFile(dir + "/be.cap"), expected);
    const ReadBack back = readWithLibpcap(dir + "/be.cap", false);
    EXPECT_EQ(back.packets, 1);
    EXPECT_EQ(back.seconds, long(p.seconds));
    EXPECT_EQ(back.fraction, long(p.fraction));
    EXPECT_EQ(back.bytes, p.bytes);
    expectTsharkSeesTheSamePacket(working, 1, dir + "/be.cap");
}

TEST(PacketExport, NanosecondFileKeepsItsNanoseconds)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    testsupport::SavefileOptions options;
    options.nanoseconds = true;
    std::vector<TestPacket> packets = threePackets();
    // Too large for a microsecond field, which ends at 999999, so treating the value as
    // microseconds anywhere on the way would change it.
    packets[2].fraction = 123456789;
    testsupport::writeFile(working, testsupport::buildSavefile(packets, options));

    ASSERT_TRUE(files::writePacketExport(lookUp(working, 2), dir + "/ns.cap").ok);
    const Bytes written = testsupport::readFile(dir + "/ns.cap");
    ASSERT_GE(written.size(), 32u);
    // The fraction starts at byte 28, after the 24-byte file header and the 4 bytes of seconds.
    EXPECT_EQ(Bytes(written.begin() + 28, written.begin() + 32), le32(123456789));
    const ReadBack back = readWithLibpcap(dir + "/ns.cap", true);
    EXPECT_EQ(back.packets, 1);
    EXPECT_EQ(back.seconds, long(packets[2].seconds));
    EXPECT_EQ(back.fraction, 123456789L);
    expectTsharkSeesTheSamePacket(working, 2, dir + "/ns.cap");
}

TEST(PacketExport, PcapngFileExportsAClassicSavefile)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    const std::vector<TestPacket> packets = threePackets();
    // 101 is the LINKTYPE value for raw IP, which has no link header in front.
    constexpr std::uint16_t kRawIp = 101;
    // Raw IP frames: the IPv4 packet inside the first test frame.
    std::vector<TestPacket> rawPackets = packets;
    // Takes off the 14 bytes of the Ethernet header. The second packet is only filler, so its
    // remaining 56 bytes are not IP, which does not matter as they are only compared.
    for (TestPacket &p : rawPackets)
        p.bytes.erase(p.bytes.begin(), p.bytes.begin() + 14);
    testsupport::writeFile(working, testsupport::buildPcapng(rawPackets, kRawIp, 4000));

    ASSERT_TRUE(files::writePacketExport(lookUp(working, 1), dir + "/ng.cap").ok);
    const Bytes written = testsupport::readFile(dir + "/ng.cap");
    ASSERT_GE(written.size(), 24u);
    // The magic number of a classic savefile with microsecond stamps. The pcapng blocks of the
    // source are not carried over, so the header has to be made anew.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 4), le32(0xa1b2c3d4));
    // The header carries the LINKTYPE value; libpcap reports the same link
    // type for both files.
    EXPECT_EQ(Bytes(written.begin() + 20, written.begin() + 24), le32(kRawIp));
    const ReadBack back = readWithLibpcap(dir + "/ng.cap", false);
    EXPECT_EQ(back.packets, 1);
    // libpcap's own number for raw IP depends on the platform and need not be 101, so the two
    // files are compared with each other and not with a constant.
    EXPECT_EQ(back.linkType, readWithLibpcap(working, false).linkType);
    // The snap length given to buildPcapng has to reach the new file header.
    EXPECT_EQ(back.snapLength, 4000);
    EXPECT_EQ(back.seconds, long(rawPackets[1].seconds));
    EXPECT_EQ(back.fraction, long(rawPackets[1].fraction));
    EXPECT_EQ(back.bytes, rawPackets[1].bytes);
    expectTsharkSeesTheSamePacket(working, 1, dir + "/ng.cap");
}

// A classic file's own header goes with the packet: its link type stays,
// also where libpcap's number for it is not the file's.
TEST(PacketExport, KeepsTheLinkTypeOfAClassicFile)
{
    const testsupport::TempDir dir;
    const std::vector<TestPacket> packets = threePackets();
    for (const std::uint32_t linkType : { 113u, 276u, 101u, 0u, 108u }) {
        SCOPED_TRACE(linkType);
        const std::string working = dir + "/pcapture.cap";
        testsupport::writeFile(working, testsupport::buildSavefile(packets, { .linkType = linkType }));
        ASSERT_TRUE(files::writePacketExport(lookUp(working, 2), dir + "/one.cap").ok);
        const Bytes written = testsupport::readFile(dir + "/one.cap");
        ASSERT_GE(written.size(), 24u);
        EXPECT_EQ(Bytes(written.begin() + 20, written.begin() + 24), le32(linkType));
        const ReadBack back = readWithLibpcap(dir + "/one.cap", false);
        EXPECT_EQ(back.linkType, readWithLibpcap(working, false).linkType);
        EXPECT_EQ(back.bytes, packets[2].bytes);
    }
}

TEST(PacketExport, NothingToExportEndsQuietly)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    testsupport::writeFile(working, testsupport::buildSavefile(threePackets()));
    // The capture holds positions 0 to 2, so 3 is the first one past the end and -1 lies just
    // before the start.
    for (long long position : { -1LL, 3LL, 1000LL }) {
        const files::ExportLookup lookup = files::findPacketForExport(working, position);
        EXPECT_FALSE(lookup.packet.has_value()) << position;
        EXPECT_TRUE(lookup.notices.empty()) << position;
    }
    // A file that is no capture at all is treated like a position that does not exist: no packet
    // and no notice.
    testsupport::writeFile(dir + "/junk.cap", Bytes(100, 0x01));
    const files::ExportLookup junk = files::findPacketForExport(dir + "/junk.cap", 0);
    EXPECT_FALSE(junk.packet.has_value());
    EXPECT_TRUE(junk.notices.empty());
}

TEST(PacketExport, MissingWorkingFileBeepsAndSaysSo)
{
    const testsupport::TempDir dir;
    const files::ExportLookup lookup = files::findPacketForExport(dir + "/pcapture.cap", 0);
    EXPECT_FALSE(lookup.packet.has_value());
    // A working file that is missing is told, while a bad position or unreadable content ends
    // without a word.
    ASSERT_EQ(lookup.notices.size(), 1u);
    EXPECT_EQ(lookup.notices[0].text, "Cannot open packet capture working file.");
    EXPECT_TRUE(lookup.notices[0].beep);
}

TEST(PacketExport, ExportFileThatCannotBeCreated)
{
    const testsupport::TempDir dir;
    const std::string working = dir + "/pcapture.cap";
    testsupport::writeFile(working, testsupport::buildSavefile(threePackets()));
    // The lookup succeeds, so the failure belongs to the write: the folders in the path do not
    // exist and are not made.
    const files::Outcome outcome = files::writePacketExport(lookUp(working, 0), dir + "/no/such/one.cap");
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].text, "Cannot create packet export file.");
    EXPECT_TRUE(outcome.notices[0].beep);
}

TEST(PacketExport, FullDiskReportsItAndSkipsTheSignature)
{
    const testsupport::TempDir dir;
    filestest::SmallTmpfs fs(dir + "/small");
    FILES_REQUIRE_TMPFS(fs);
    // The working file lies outside the small mount, so it can be written and read in full and the
    // lack of space strikes the export alone.
    const std::string working = dir + "/pcapture.cap";
    testsupport::writeFile(working, testsupport::buildSavefile({ { Bytes(60000, 0x44) } }));
    testsupport::writeFile(fs.path() + "/one.cap", { 'o', 'l', 'd' });
    // Takes up part of the mount, so that the record of 60000 bytes no longer fits.
    testsupport::writeFile(fs.path() + "/big", Bytes(20000, 0));

    const files::Outcome outcome = files::writePacketExport(lookUp(working, 0), fs.path() + "/one.cap");
    EXPECT_FALSE(outcome.ok);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0].text, "Disk is full.");
    EXPECT_TRUE(outcome.notices[0].beep);
    EXPECT_EQ(outcome.notices[0].icon, files::NoticeIcon::Error);
    // The earlier export survives a failed one, so the new content must not go into the old file
    // before all of it has been written.
    EXPECT_EQ(textOf(testsupport::readFile(fs.path() + "/one.cap")), "old");
    // Neither a half-written file nor an .md5 is left: a signature would vouch for an export that
    // was never completed.
    EXPECT_EQ(filestest::namesIn(fs.path()), (std::vector<std::string> { "big", "one.cap" }));
}
