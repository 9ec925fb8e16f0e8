// Load and Save As as two steps: what is checked before anything is replaced,
// what a cancel leaves, the signature check, and the signature's own edges.
#include "capture/job_progress.h"
#include "files/capture_load.h"
#include "files/checked_file.h"
#include "files/path_names.h"
#include "files_test_support.h"
#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include <QCryptographicHash>

#include <filesystem>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>

using filestest::namesIn;
using filestest::textOf;
using testsupport::Bytes;

namespace {
// Packet i is 60 + i bytes, each of value i, so records differ in length and content and a
// different count gives a different file. packets(1) is 24 + 16 + 60 = 100 bytes: file header,
// record header, data.
Bytes packets(int count)
{
    std::vector<testsupport::TestPacket> all;
    for (int i = 0; i < count; ++i)
        all.push_back({ Bytes(60 + std::size_t(i), std::uint8_t(i)) });
    return testsupport::buildSavefile(all);
}

// The 16-byte digest becomes 32 lower-case hex digits with no line end, the form a saved signature
// is compared with below.
std::string md5Of(const Bytes &bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                    QCryptographicHash::Md5)
            .toHex()
            .toStdString();
}

std::vector<std::string> texts(const std::vector<files::Notice> &notices)
{
    std::vector<std::string> all;
    for (const files::Notice &notice : notices)
        all.push_back(notice.text);
    return all;
}

// Writes the characters alone, with no line end added, so a signature case holds just the bytes
// its table row gives.
void writeText(const std::string &path, const std::string &text)
{
    testsupport::writeFile(path, Bytes(text.begin(), text.end()));
}
} // namespace

// Each case runs prepare and then commit on a file that can't be loaded, and checks after both
// that the working file still holds its two packets.
TEST(LoadCapture, RefusesWhatTheCaptureLibraryCannotReadBeforeReplacingAnything)
{
    const testsupport::TempDir folder;
    const std::string dir = folder.path();
    const std::string working = dir + "/pcapture.cap";
    const Bytes current = packets(2);
    testsupport::writeFile(working, current);
    testsupport::writeFile(dir + "/junk.cap", Bytes(100, 0x41));
    testsupport::writeFile(dir + "/short.cap", Bytes(10, 0xd4));
    // Opening a pipe for reading normally blocks until a writer appears, and none does here, so a
    // load that simply opened it would hang the test.
    ASSERT_EQ(mkfifo((dir + "/pipe.cap").c_str(), 0600), 0);
    std::filesystem::create_directory(dir + "/folder.cap");
    const struct
    {
        const char *name;
        const char *reason; // empty: the capture library's own, not checked word for word
    } cases[] = {
        { "/junk.cap", "" },
        { "/short.cap", "" },
        { "/pipe.cap", "It is not a regular file." }, // refused, never waited on
        { "/folder.cap", "The file could not be accessed." },
        { "/missing.cap", "The file could not be found." },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        files::PreparedLoad load = files::prepareLoad(dir + c.name, working);
        EXPECT_FALSE(load.outcome.ok);
        // Must stop the test on failure, since the next line reads notices[0].
        ASSERT_EQ(load.outcome.notices.size(), 1u);
        const std::string &text = load.outcome.notices[0].text;
        EXPECT_EQ(text.rfind("Cannot load this file: ", 0), 0u) << text;
        // An empty reason takes the else branch, which asks only that some text follows the
        // prefix.
        if (*c.reason)
            EXPECT_EQ(text, std::string("Cannot load this file: ") + c.reason);
        else
            EXPECT_GT(text.size(), std::string("Cannot load this file: ").size());
        EXPECT_FALSE(load.staged);
        // Committing a refused load has to be harmless: it adds no notice and, as the next check
        // shows, replaces nothing.
        EXPECT_TRUE(files::commitLoad(load).notices.empty());
        EXPECT_EQ(testsupport::readFile(working), current);
    }
    // The same five names as were set up: no staged copy is left behind, and asking for
    // missing.cap did not create it.
    EXPECT_EQ(namesIn(dir), (std::vector<std::string> { "folder.cap", "junk.cap", "pcapture.cap", "pipe.cap",
                                                        "short.cap" }));
}

// Only link types whose frames the list decodes are loaded; the others are
// named in the refusal, whatever the file's format.
TEST(LoadCapture, RefusesLinkTypesTheListDoesNotDecode)
{
    const testsupport::TempDir folder;
    const std::string dir = folder.path();
    const std::string working = dir + "/pcapture.cap";
    const Bytes current = packets(2);
    testsupport::writeFile(working, current);
    // An 802.11 data frame header (frame control, duration, three addresses, sequence).
    const Bytes wireless = testsupport::FrameBuilder().be16(0x0801).be16(0).zeros(18).be16(0x1000).zeros(8).take();
    const std::vector<testsupport::TestPacket> frames { { wireless } };
    const struct
    {
        const char *name;
        Bytes bytes;
        const char *refusal; // empty: loaded
    } cases[] = {
        { "/wireless.cap", testsupport::buildSavefile(frames, { .linkType = 105 }),
          "Cannot load this file: link type IEEE802_11 (105) is not supported." },
        { "/wireless-ng.cap", testsupport::buildPcapng(frames, 105),
          "Cannot load this file: link type IEEE802_11 (105) is not supported." },
        { "/radiotap.cap", testsupport::buildSavefile(frames, { .bigEndian = true, .linkType = 127 }),
          "Cannot load this file: link type IEEE802_11_RADIO (127) is not supported." },
        { "/cooked.cap", testsupport::buildSavefile(frames, { .linkType = 113 }), "" },
        { "/cooked2.cap", testsupport::buildSavefile(frames, { .linkType = 276 }), "" },
        { "/raw.cap", testsupport::buildSavefile(frames, { .linkType = 101 }), "" },
        { "/raw-ng.cap", testsupport::buildPcapng(frames, 101), "" },
        { "/ipv4.cap", testsupport::buildSavefile(frames, { .linkType = 228 }), "" },
        { "/ipv6.cap", testsupport::buildSavefile(frames, { .linkType = 229 }), "" },
        { "/null.cap", testsupport::buildSavefile(frames, { .linkType = 0 }), "" },
        { "/loop.cap", testsupport::buildSavefile(frames, { .linkType = 108 }), "" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(dir + c.name, c.bytes);
        files::PreparedLoad load = files::prepareLoad(dir + c.name, working);
        if (*c.refusal) {
            EXPECT_FALSE(load.outcome.ok);
            EXPECT_EQ(texts(load.outcome.notices), std::vector<std::string> { c.refusal });
            EXPECT_FALSE(load.staged);
            EXPECT_EQ(testsupport::readFile(working), current);
        } else {
            EXPECT_TRUE(load.outcome.ok);
            EXPECT_TRUE(texts(load.outcome.notices).empty());
            EXPECT_EQ(load.readablePackets, 1u);
        }
        // Dropped unfinished: the working file stays.
    }
    EXPECT_EQ(testsupport::readFile(working), current);
}

TEST(LoadCapture, DamagedFileLoadsThePacketsBeforeTheDamageAndSaysSo)
{
    const testsupport::TempDir folder;
    const std::string dir = folder.path();
    const std::string working = dir + "/pcapture.cap";
    const Bytes whole = packets(5);
    Bytes cut = whole;
    // The whole file is 24 + 5 * 16 + (60 + 61 + 62 + 63 + 64) = 414 bytes. The last record's data
    // starts at 350, so a cut at 384 leaves 34 of its 64 bytes and four whole packets.
    cut.resize(whole.size() - 30); // inside the last record's bytes
    Bytes impossible = whole;
    // The fourth record claims more bytes than any capture holds.
    std::size_t fourth = 24;
    // Steps over the file header and three records: 24 + 76 + 77 + 78 = 255, where the fourth
    // record's header starts.
    for (int i = 0; i < 3; ++i)
        fourth += 16 + 60 + std::size_t(i);
    // Bytes 8 to 11 of a record header, after the two time fields, are the captured length. Read
    // little-endian, ff ff ff 7f is 2147483647.
    impossible[fourth + 8] = 0xff;
    impossible[fourth + 9] = 0xff;
    impossible[fourth + 10] = 0xff;
    impossible[fourth + 11] = 0x7f;
    const struct
    {
        const char *name;
        Bytes bytes;
        std::vector<std::string> notices;
    } cases[] = {
        { "/whole.cap", whole, {} },
        { "/cut.cap", cut, { "Only the first 4 packets of this file could be read; the rest is damaged." } },
        { "/impossible.cap", impossible,
          { "Only the first 3 packets of this file could be read; the rest is damaged." } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(dir + c.name, c.bytes);
        files::PreparedLoad load = files::prepareLoad(dir + c.name, working);
        ASSERT_TRUE(load.outcome.ok);
        // Damage is not known at this stage: prepare accepts the file without a notice, and
        // loadedFileNotices reports the count after the commit.
        EXPECT_TRUE(load.outcome.notices.empty());
        EXPECT_TRUE(files::commitLoad(load).ok);
        EXPECT_EQ(texts(files::loadedFileNotices(load)), c.notices);
        // The file itself is copied whole; the list reads what it can.
        EXPECT_EQ(testsupport::readFile(working), c.bytes);
    }
}

TEST(LoadCapture, ChecksTheSignatureBesideTheChosenFile)
{
    const testsupport::TempDir folder;
    const std::string dir = folder.path();
    const std::string working = dir + "/pcapture.cap";
    const Bytes capture = packets(3);
    const std::string digest = md5Of(capture);
    std::string upper = digest;
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::string mismatch
            = "The signature file does not match this capture file. The file may have been changed or "
              "damaged since it was saved.";
    // Letter case and a trailing line end don't matter, but one extra character does, so matching
    // the first 32 is not enough. An empty signature file is a mismatch, unlike having none.
    const struct
    {
        std::optional<std::string> signature; // none: no signature file
        bool matches;
    } cases[] = {
        { std::nullopt, true },
        { digest, true },
        { upper + "\n", true },
        { "d41d8cd98f00b204e9800998ecf8427e", false }, // the digest of no bytes
        { digest + "x", false },
        { "", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signature.value_or("(none)"));
        // Clears the signature of the case before, so the row without one holds wherever it stands
        // in the table. Removing a file that isn't there is no error.
        std::filesystem::remove(dir + "/trace.md5");
        testsupport::writeFile(dir + "/trace.cap", capture);
        if (c.signature)
            writeText(dir + "/trace.md5", *c.signature);
        files::PreparedLoad load = files::prepareLoad(dir + "/trace.cap", working);
        ASSERT_TRUE(load.outcome.ok);
        ASSERT_TRUE(files::commitLoad(load).ok);
        // Loaded in every case; a mismatch is told after.
        EXPECT_EQ(testsupport::readFile(working), capture);
        EXPECT_EQ(texts(files::loadedFileNotices(load)),
                  c.matches ? std::vector<std::string> {} : std::vector<std::string> { mismatch });
    }
}

TEST(LoadCapture, CancelledOrDroppedLeavesThePreviousWorkingFileAndNothingElse)
{
    const testsupport::TempDir folder;
    const std::string dir = folder.path();
    const std::string working = dir + "/pcapture.cap";
    const Bytes current = packets(2);
    testsupport::writeFile(working, current);
    testsupport::writeFile(dir + "/other.cap", packets(40));
    // Taken once both captures exist, so any later difference is something a load or save left
    // behind.
    const auto before = namesIn(dir);

    capture::JobProgress cancelled;
    // Cancelled before the work starts, so the result doesn't hang on timing. The same object
    // serves the save below.
    cancelled.cancel();
    files::PreparedLoad load = files::prepareLoad(dir + "/other.cap", working, &cancelled);
    EXPECT_FALSE(load.staged);
    // A cancel is quiet, unlike a refused file, which brings one notice.
    EXPECT_TRUE(load.outcome.notices.empty());
    // A finished copy that is dropped unused goes too.
    { files::PreparedLoad dropped = files::prepareLoad(dir + "/other.cap", working); }
    EXPECT_EQ(testsupport::readFile(working), current);
    EXPECT_EQ(namesIn(dir), before);

    files::PreparedSave save = files::prepareSaveAs(working, dir + "/saved.cap", &cancelled);
    EXPECT_FALSE(save.staged);
    { files::PreparedSave dropped = files::prepareSaveAs(working, dir + "/saved.cap"); }
    // saved.cap did not exist before, so equal listings show that neither it, its signature nor a
    // staged file remains.
    EXPECT_EQ(namesIn(dir), before);
}

TEST(SaveAsSignature, WrittenBesideAndRenamedOverALinkOrPipeNeverThroughIt)
{
    const testsupport::TempDir folder;
    const std::string dir = folder.path();
    const std::string working = dir + "/pcapture.cap";
    const Bytes capture = packets(3);
    testsupport::writeFile(working, capture);
    writeText(dir + "/victim", "keep me");
    // Writing through this link would overwrite victim, while a rename onto the name replaces the
    // link itself.
    std::filesystem::create_symlink(dir + "/victim", dir + "/linked.md5");
    // Opening a pipe for writing normally blocks until there is a reader, so a save that wrote
    // into it would hang here.
    ASSERT_EQ(mkfifo((dir + "/piped.md5").c_str(), 0600), 0);

    for (const char *name : { "/linked", "/piped" }) {
        SCOPED_TRACE(name);
        files::PreparedSave save = files::prepareSaveAs(working, dir + name + ".cap");
        EXPECT_TRUE(save.outcome.notices.empty());
        EXPECT_TRUE(files::commitSaveAs(save).ok);
        const std::string signature = dir + name + ".md5";
        // symlink_status looks at the name itself. Plain status would follow a link still in place
        // and report victim as the regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(signature)));
        EXPECT_EQ(textOf(testsupport::readFile(signature)), md5Of(capture));
    }
    EXPECT_EQ(textOf(testsupport::readFile(dir + "/victim")), "keep me");
}

TEST(SaveAsSignature, ASignatureThatCannotBeWrittenLeavesNoStaleOne)
{
    // A tmpfs with room for one more file: the copy takes it, the signature finds none.
    const testsupport::TempDir folder;
    const std::string small = folder.path() + "/small";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    // Four inodes: the root folder, trace.cap and trace.md5 use three, and the staged copy takes
    // the last. At 1 MB the space itself is no limit for files this small.
    const testsupport::SmallTmpfs disk(small, "1m,nr_inodes=4");
    ASSERT_TRUE(disk.mounted()) << disk.skipReason();

    const std::string working = folder.path() + "/pcapture.cap";
    const Bytes capture = packets(3);
    testsupport::writeFile(working, capture);
    testsupport::writeFile(small + "/trace.cap", packets(1));
    // A true signature of the old capture. Left beside the new one it would make the next load
    // report a mismatch.
    writeText(small + "/trace.md5", md5Of(packets(1)));

    files::PreparedSave save = files::prepareSaveAs(working, small + "/trace.cap");
    // Failing to write the signature doesn't stop the save: the copy is staged and the failure is
    // only a notice.
    ASSERT_TRUE(save.staged);
    EXPECT_EQ(texts(save.outcome.notices),
              std::vector<std::string> { "Signature File Creation Error: cannot create signature file." });
    files::commitSaveAs(save);
    EXPECT_EQ(testsupport::readFile(small + "/trace.cap"), capture);
    // The commit put the new capture in place and took the old signature away, and no temporary
    // name is left.
    EXPECT_EQ(namesIn(small), std::vector<std::string> { "trace.cap" });
}
