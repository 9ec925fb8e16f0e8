#include "files/capture_recovery.h"

#include "capture/capture_messages.h"
#include "capture/ring_files.h"
#include "capture/savefile_format.h"
#include "decode/time_text.h"
#include "files/file_messages.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace files {

namespace {
namespace savefile = capture::savefile;

struct Scan
{
    std::uint64_t count = 0;
    std::uint64_t end = 0; // where the last whole record ends
    std::uint64_t lastOffset = 0;
};

// The whole records of a file in the host byte order, as the capture writes it.
Scan scanWholeRecords(int fd, std::uint64_t size)
{
    Scan scan;
    std::uint64_t offset = savefile::kFileHeaderSize;
    unsigned char header[savefile::kRecordHeaderSize];
    while (size - offset >= savefile::kRecordHeaderSize
           && pread(fd, header, sizeof header, off_t(offset)) == ssize_t(sizeof header)) {
        std::uint32_t captured;
        std::memcpy(&captured, header + 8, 4);
        if (size - offset - savefile::kRecordHeaderSize < captured)
            break;
        scan.lastOffset = offset;
        offset += savefile::kRecordHeaderSize + captured;
        ++scan.count;
    }
    scan.end = offset;
    return scan;
}

bool readSeconds(int fd, std::uint64_t offset, std::int64_t *seconds)
{
    std::uint32_t value = 0;
    if (pread(fd, &value, sizeof value, off_t(offset)) != ssize_t(sizeof value))
        return false;
    *seconds = value;
    return true;
}

// A ring capture that ended with the program left its files beside the
// working file, which then holds no record: they are what it kept. False
// when they were there but could not be joined.
bool joinLeftRing(const capture::FilePlace &working, int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0 || std::uint64_t(st.st_size) > savefile::kFileHeaderSize)
        return true;
    int folder = working.folder;
    int opened = -1;
    if (!working.inFolder()) {
        const std::string::size_type slash = working.name.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : working.name.substr(0, std::max<std::size_t>(slash, 1));
        opened = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (opened < 0)
            return true;
        folder = opened;
    }
    const bool joined = !capture::hasRingFiles(folder) || capture::joinRingFiles(folder, fd);
    if (opened >= 0)
        ::close(opened);
    return joined;
}

// A helper writing the file holds it locked; one whose window went ends soon.
bool lockedForUs(int fd, int waitMs)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= giveUpAt)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
} // namespace

std::optional<LeftCapture> inspectLeftCapture(const capture::FilePlace &working, int waitMs)
{
    const int fd = ::openat(working.folder, working.name.c_str(),
                            O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<LeftCapture> left;
    struct stat st {};
    std::uint32_t magic = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1
        && lockedForUs(fd, waitMs) && joinLeftRing(working, fd) && fstat(fd, &st) == 0
        && std::uint64_t(st.st_size) > savefile::kFileHeaderSize
        && pread(fd, &magic, sizeof magic, 0) == ssize_t(sizeof magic)
        && (magic == savefile::kMagicMicros || magic == savefile::kMagicNanos)) {
        const Scan scan = scanWholeRecords(fd, std::uint64_t(st.st_size));
        LeftCapture found;
        found.packets = scan.count;
        const bool cut = scan.count > 0
            && (scan.end == std::uint64_t(st.st_size) || ftruncate(fd, off_t(scan.end)) == 0);
        if (cut && readSeconds(fd, savefile::kFileHeaderSize, &found.firstSeconds)
            && readSeconds(fd, scan.lastOffset, &found.lastSeconds) && fsync(fd) == 0)
            left = found;
    }
    if (::close(fd) != 0)
        return std::nullopt;
    return left;
}

std::string recoveryQuestion(const LeftCapture &left)
{
    std::string first;
    std::string last;
    decode::appendPacketTimeText(first, left.firstSeconds);
    decode::appendPacketTimeText(last, left.lastSeconds);
    return capture::messages::formatMessage(messages::kRecoveryQuestionFormat,
                                            { std::to_string(left.packets), first, last });
}

} // namespace files
