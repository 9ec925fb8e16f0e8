// The working capture an ended run left: offered only when it is this
// user's own regular file and free, cut back to its last whole record.
#include "capture/ring_files.h"
#include "files/capture_recovery.h"
#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using testsupport::Bytes;

namespace {

// Three records at 00:00:10, 00:01:00 and 01:00:00 of 1 Jan 2024 (UTC).
Bytes threeRecords()
{
    testsupport::FrameBuilder frame;
    frame.ethernet(testsupport::mac("66:77:88:99:aa:bb"), testsupport::mac("00:11:22:33:44:55"), 0x0800).zeros(46);
    return testsupport::buildSavefile(
        { { frame.bytes, 1704067210, 5 }, { frame.bytes, 1704067260, 6 }, { frame.bytes, 1704070800, 7 } });
}

constexpr std::size_t kRecordBytes = 16 + 60;

} // namespace

TEST(LeftCapture, AWholeFileIsOfferedWithItsCountAndTimes)
{
    const testsupport::TempDir dir;
    const std::string path = dir + "/pcapture.cap";
    testsupport::writeFile(path, threeRecords());
    const auto left = files::inspectLeftCapture(path, 0);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->packets, 3u);
    EXPECT_EQ(files::recoveryQuestion(*left),
              "A capture of 3 packets (01/01/24 00:00:10 to 01/01/24 01:00:00) was not saved when the "
              "program last ended. Keep it?");
    EXPECT_EQ(testsupport::readFile(path), threeRecords());
}

TEST(LeftCapture, ATruncatedLastRecordIsCutOff)
{
    const Bytes whole = threeRecords();
    // Cut inside the last record's data, then inside its header.
    for (std::size_t cut : { std::size_t(30), std::size_t(10) }) {
        SCOPED_TRACE(cut);
        const testsupport::TempDir dir;
        const std::string path = dir + "/pcapture.cap";
        testsupport::writeFile(path, Bytes(whole.begin(), whole.end() - std::ptrdiff_t(kRecordBytes - cut)));
        const auto left = files::inspectLeftCapture(path, 0);
        ASSERT_TRUE(left);
        EXPECT_EQ(left->packets, 2u);
        EXPECT_EQ(left->lastSeconds, 1704067260);
        EXPECT_EQ(testsupport::readFile(path), Bytes(whole.begin(), whole.end() - std::ptrdiff_t(kRecordBytes)));
    }
}

TEST(LeftCapture, NeverOffered)
{
    struct Case
    {
        const char *name;
        // Makes the file at path (in folder); may return what must stay held meanwhile.
        std::function<int(const std::string &folder, const std::string &path)> make;
        bool needsRoot = false;
    };
    const auto plain = [](const std::string &, const std::string &path) {
        testsupport::writeFile(path, threeRecords());
        return -1;
    };
    const Case cases[] = {
        { "no file", [](const std::string &, const std::string &) { return -1; } },
        { "header only",
            [](const std::string &, const std::string &path) {
                const Bytes whole = threeRecords();
                testsupport::writeFile(path, Bytes(whole.begin(), whole.begin() + 24));
                return -1;
            } },
        { "half a first record",
            [](const std::string &, const std::string &path) {
                const Bytes whole = threeRecords();
                testsupport::writeFile(path, Bytes(whole.begin(), whole.begin() + 24 + 20));
                return -1;
            } },
        { "not a capture this program writes",
            [](const std::string &, const std::string &path) {
                testsupport::writeFile(path, Bytes(200, 'x'));
                return -1;
            } },
        { "a symbolic link",
            [](const std::string &folder, const std::string &path) {
                testsupport::writeFile(folder + "/elsewhere.cap", threeRecords());
                return symlink((folder + "/elsewhere.cap").c_str(), path.c_str()) == 0 ? -1 : -2;
            } },
        { "a hard link",
            [](const std::string &folder, const std::string &path) {
                testsupport::writeFile(folder + "/elsewhere.cap", threeRecords());
                return link((folder + "/elsewhere.cap").c_str(), path.c_str()) == 0 ? -1 : -2;
            } },
        { "a folder",
            [](const std::string &, const std::string &path) { return mkdir(path.c_str(), 0700) == 0 ? -1 : -2; } },
        { "locked by a capture still writing it",
            [plain](const std::string &folder, const std::string &path) {
                plain(folder, path);
                const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                return fd >= 0 && flock(fd, LOCK_EX) == 0 ? fd : -2;
            } },
        { "another user's",
            [plain](const std::string &folder, const std::string &path) {
                plain(folder, path);
                return chown(path.c_str(), 65534, 65534) == 0 ? -1 : -2;
            },
            true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && geteuid() != 0)
            continue;
        const testsupport::TempDir dir;
        const std::string path = dir + "/pcapture.cap";
        const int held = c.make(dir, path);
        ASSERT_NE(held, -2);
        std::error_code error;
        const bool existed = std::filesystem::exists(std::filesystem::symlink_status(path, error));
        const auto before = existed && std::filesystem::is_regular_file(path) ? testsupport::readFile(path) : Bytes();
        EXPECT_FALSE(files::inspectLeftCapture(path, 100));
        // Nothing it was not to offer is changed.
        if (existed && std::filesystem::is_regular_file(path)) {
            EXPECT_EQ(testsupport::readFile(path), before);
        }
        if (held >= 0)
            close(held);
    }
}

// A ring capture that ended with the program: its files, joined in order,
// are what the next start offers.
TEST(LeftCapture, ARingsFilesAreJoinedAndOffered)
{
    const testsupport::TempDir dir;
    const Bytes whole = threeRecords();
    const Bytes header(whole.begin(), whole.begin() + 24);
    const Bytes records(whole.begin() + 24, whole.end());
    testsupport::writeFile(dir + "/pcapture.cap", header);
    // Files 2 and 3 are what the ring kept (file 1 went as file 3 began);
    // file 2 is named as rings of earlier versions named their files.
    const std::string second = dir + "/pcapture-ring-000002.cap";
    const std::string third = dir + "/" + capture::ringFileName(3);
    testsupport::writeFile(second, Bytes(whole.begin(), whole.begin() + 24 + 76));
    testsupport::writeFile(third, [&] {
        Bytes file = header;
        file.insert(file.end(), records.begin() + 76, records.end());
        return file;
    }());
    const auto left = files::inspectLeftCapture(dir + "/pcapture.cap", 0);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->packets, 3u);
    EXPECT_EQ(testsupport::readFile(dir + "/pcapture.cap"), whole);
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_FALSE(std::filesystem::exists(third));
}
