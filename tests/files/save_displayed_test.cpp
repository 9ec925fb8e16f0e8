// Save Displayed Packets As: the packets the rows show, in file order and
// exactly as stored, under the checked staging of Save As.
#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "files/capture_load.h"
#include "files/file_messages.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include <QCryptographicHash>
#include <pcap/pcap.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

using filestest::namesIn;
using filestest::textOf;
using testsupport::Bytes;
using testsupport::TestPacket;

namespace {
// Length, fill byte and time all grow with the index, so a missing, swapped or altered packet
// shows. Packet 4 has 60 + 4 * 7 = 88 bytes of 0x14 at second 1700000004.
std::vector<TestPacket> sixPackets()
{
    std::vector<TestPacket> packets;
    for (std::uint32_t i = 0; i < 6; ++i)
        packets.push_back({ Bytes(60 + i * 7, std::uint8_t(0x10 + i)), 1700000000 + i, 1000 * i + 1 });
    // Packet 2 stores 60 + 2 * 7 = 74 bytes but gives 1500 as its wire length, so a save that
    // confuses the two lengths fails.
    packets[2].wireLength = 1500; // stored cut short
    return packets;
}

// Positions count from 0 and the result keeps the order given, so an expected file needs them
// listed in file order.
std::vector<TestPacket> pick(const std::vector<TestPacket> &all, std::initializer_list<std::size_t> positions)
{
    std::vector<TestPacket> some;
    for (std::size_t position : positions)
        some.push_back(all[position]);
    return some;
}

std::string md5Of(const Bytes &bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Md5)
            .toHex()
            .toStdString();
}

// Opens the capture as the event list does and saves the given rows.
files::Outcome saveRows(const std::string &capture, const std::vector<std::uint32_t> &rows, const std::string &chosen,
                        capture::JobProgress *progress = nullptr)
{
    std::string error;
    const auto file = capture::CaptureFile::open(capture, &error);
    // A failed open is recorded without ending the test; prepareSaveDisplayed then gets a null
    // file and no offsets.
    EXPECT_TRUE(file) << error;
    const std::vector<std::uint64_t> offsets = file ? file->recordOffsets() : std::vector<std::uint64_t>();
    files::PreparedSave save = files::prepareSaveDisplayed(file.get(), offsets, rows, capture, chosen, progress);
    // The outcome of preparing is taken first and the commit's is appended to it. ok is then set
    // from the commit alone, whatever append made of it.
    files::Outcome outcome = save.outcome;
    const files::Outcome committed = files::commitSaveAs(save);
    outcome.append(committed);
    outcome.ok = committed.ok;
    return outcome;
}

// libpcap's reading of a file: packet count and each packet's stored bytes, or its error.
std::string libpcapReading(const std::string &path)
{
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_open_offline(path.c_str(), error);
    if (!handle)
        return error;
    std::ostringstream out;
    pcap_pkthdr *header = nullptr;
    const u_char *data = nullptr;
    int status;
    // pcap_next_ex gives 1 for a packet, PCAP_ERROR_BREAK at the end of the file and another value
    // on a read error, so a record cut off in the middle ends the text with "damaged". Printing
    // data[0] needs at least one stored byte in each packet.
    while ((status = pcap_next_ex(handle, &header, &data)) == 1)
        out << header->ts.tv_sec << ' ' << header->caplen << '/' << header->len << ' ' << int(data[0]) << '\n';
    out << (status == PCAP_ERROR_BREAK ? "end" : "damaged");
    pcap_close(handle);
    return out.str();
}

// The lines of text whose numbers (from 1) are given.
std::string lines(const std::string &text, std::initializer_list<int> numbers)
{
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    std::string picked;
    // The numbers count from 1, the vector from 0. at() throws when the text has too few lines,
    // which fails the test instead of reading past the end.
    for (int n : numbers)
        picked += all.at(std::size_t(n - 1)) + '\n';
    return picked;
}
} // namespace

TEST(SaveDisplayed, TheShownPacketsInFileOrderExactlyAsStored)
{
    const std::vector<TestPacket> all = sixPackets();
    const struct
    {
        const char *name;
        Bytes source;
        Bytes expected; // what the saved file holds for packets 1, 2 and 4
    } cases[] = {
        { "little-endian, microseconds", testsupport::buildSavefile(all),
          testsupport::buildSavefile(pick(all, { 1, 2, 4 })) },
        { "big-endian, nanoseconds, small snapshot",
          testsupport::buildSavefile(all, { true, true, 200, 1 }),
          testsupport::buildSavefile(pick(all, { 1, 2, 4 }), { true, true, 200, 1 }) },
        // Read through libpcap: written as a classic file in this machine's order.
        { "pcapng", testsupport::buildPcapng(all), testsupport::buildSavefile(pick(all, { 1, 2, 4 }), { false, false, 65535, 1 }) },
        // Other link types stay theirs, also as libpcap's number for them
        // differs from a file's (raw IP: 12 and 101).
        { "cooked", testsupport::buildSavefile(all, { .linkType = 113 }),
          testsupport::buildSavefile(pick(all, { 1, 2, 4 }), { .linkType = 113 }) },
        { "pcapng, cooked v2", testsupport::buildPcapng(all, 276),
          testsupport::buildSavefile(pick(all, { 1, 2, 4 }), { .snapLen = 65535, .linkType = 276 }) },
        { "pcapng, raw IP", testsupport::buildPcapng(all, 101),
          testsupport::buildSavefile(pick(all, { 1, 2, 4 }), { .snapLen = 65535, .linkType = 101 }) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempDir dir;
        const std::string source = dir + "/pcapture.cap";
        testsupport::writeFile(source, c.source);
        // Rows sorted and filtered: shown as 4, 1, 2; written as 1, 2, 4.
        const files::Outcome outcome = saveRows(source, { 4, 1, 2 }, dir + "/shown.pcap");
        EXPECT_TRUE(outcome.ok);
        EXPECT_TRUE(outcome.notices.empty());
        const Bytes saved = testsupport::readFile(dir + "/shown.cap"); // Save As's name rule
        EXPECT_EQ(saved, c.expected);
        EXPECT_EQ(textOf(testsupport::readFile(dir + "/shown.md5")), md5Of(saved));
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string> { "pcapture.cap", "shown.cap", "shown.md5" }));

        EXPECT_EQ(libpcapReading(dir + "/shown.cap"),
                  "1700000001 67/67 17\n1700000002 74/1500 18\n1700000004 88/88 20\nend");
        if (filestest::tsharkInstalled()) {
            const std::string original = filestest::tsharkSummary(source);
            EXPECT_EQ(filestest::tsharkSummary(dir + "/shown.cap"), lines(original, { 2, 3, 5 }));
        }
    }
}

TEST(SaveDisplayed, NoRowsGiveAnEmptyCaptureAndNoCaptureGivesSaveAsMessage)
{
    const testsupport::TempDir dir;
    const std::string source = dir + "/pcapture.cap";
    testsupport::writeFile(source, testsupport::buildSavefile(sixPackets()));
    // Every row filtered away: a capture of no packets, which readers take.
    EXPECT_TRUE(saveRows(source, {}, dir + "/none.cap").ok);
    // Built from no packets, the expected file is the header alone. A bare "end" below means
    // libpcap accepted it and found nothing to read.
    EXPECT_EQ(testsupport::readFile(dir + "/none.cap"), testsupport::buildSavefile({}));
    EXPECT_EQ(libpcapReading(dir + "/none.cap"), "end");
    if (filestest::tsharkInstalled()) {
        EXPECT_EQ(filestest::commandOutput("tshark -r '" + dir + "/none.cap' >/dev/null 2>&1; echo $?"), "0\n");
    }

    // After Clear there is no capture behind the list: Save As's message, no file.
    files::PreparedSave save = files::prepareSaveDisplayed(nullptr, {}, {}, dir + "/gone.cap", dir + "/after.cap");
    ASSERT_EQ(save.outcome.notices.size(), 1u);
    EXPECT_EQ(save.outcome.notices[0].text,
              files::messages::copyFailedText(dir + "/gone.cap", dir + "/after.cap", "The file could not be found."));
    // A save whose preparation failed may still be committed: that reports not ok and creates
    // neither the capture nor its signature.
    EXPECT_FALSE(files::commitSaveAs(save).ok);
    EXPECT_FALSE(std::filesystem::exists(dir + "/after.cap"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/after.md5"));
}

TEST(SaveDisplayed, CancelledOrDiskFullLeavesTheEarlierFileAndNoPart)
{
    const testsupport::TempDir dir;
    const std::string source = dir + "/pcapture.cap";
    std::vector<TestPacket> many;
    for (int i = 0; i < 3000; ++i)
        many.push_back({ Bytes(100, std::uint8_t(i)) });
    testsupport::writeFile(source, testsupport::buildSavefile(many));
    std::vector<std::uint32_t> rows(many.size());
    for (std::uint32_t i = 0; i < rows.size(); ++i)
        rows[i] = i;

    filestest::SmallTmpfs small(dir + "/small", "128k");
    // Without the mount the cancel half still runs, in an ordinary folder; only the disk-full half
    // needs the size limit.
    const std::string folder = small.mounted() ? small.path() : dir + "/small";
    const Bytes earlier = testsupport::buildSavefile(pick(sixPackets(), { 0 }));
    testsupport::writeFile(folder + "/kept.cap", earlier);
    testsupport::writeFile(folder + "/kept.md5", Bytes(32, 'a'));

    // Cancelled before the save begins, so the result does not depend on timing. A cancelled save
    // fails without a notice.
    capture::JobProgress cancelled;
    cancelled.cancel();
    const files::Outcome outcome = saveRows(source, rows, folder + "/kept.cap", &cancelled);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(namesIn(folder), (std::vector<std::string> { "kept.cap", "kept.md5" }));
    EXPECT_EQ(testsupport::readFile(folder + "/kept.cap"), earlier);

    FILES_REQUIRE_TMPFS(small);
    // 3000 packets of 116 bytes do not fit in what is left of 128 KiB.
    const files::Outcome full = saveRows(source, rows, folder + "/kept.cap");
    // The new file needs 24 + 3000 * 116 = 348024 bytes and the whole file system holds 131072, so
    // the failure is certain.
    EXPECT_FALSE(full.ok);
    ASSERT_EQ(full.notices.size(), 1u);
    EXPECT_EQ(full.notices[0].text, files::messages::copyFailedText(source, folder + "/kept.cap", "Disk is full."));
    EXPECT_EQ(namesIn(folder), (std::vector<std::string> { "kept.cap", "kept.md5" }));
    EXPECT_EQ(testsupport::readFile(folder + "/kept.cap"), earlier);
}
