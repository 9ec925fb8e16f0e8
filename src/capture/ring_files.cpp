#include "capture/ring_files.h"

#include "capture/savefile_format.h"

#include <pcap/pcap.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace capture {

namespace {
constexpr std::size_t kNumberDigits = 10;
// Rings of earlier versions named their files with six digits: a ring such a
// version left behind is still joined and offered.
constexpr std::size_t kOldNumberDigits = 6;
constexpr char kRingFileSuffix[] = ".cap";

// The number in a ring file's name, or 0 for any other name.
std::uint64_t ringFileNumber(const char *name)
{
    const std::size_t prefix = std::strlen(kRingFilePrefix);
    const std::size_t suffix = std::strlen(kRingFileSuffix);
    const std::size_t length = std::strlen(name);
    if (length < prefix + suffix)
        return 0;
    const std::size_t digits = length - prefix - suffix;
    if ((digits != kNumberDigits && digits != kOldNumberDigits)
        || std::strncmp(name, kRingFilePrefix, prefix) != 0
        || std::strcmp(name + prefix + digits, kRingFileSuffix) != 0)
        return 0;
    std::uint64_t number = 0;
    for (std::size_t i = prefix; i < prefix + digits; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + std::uint64_t(name[i] - '0');
    }
    return number;
}

// The ring files in folder, oldest first.
std::vector<std::pair<std::uint64_t, std::string>> ringFilesIn(int folder)
{
    std::vector<std::pair<std::uint64_t, std::string>> found;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return found;
    DIR *dir = fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return found;
    }
    while (const dirent *entry = readdir(dir)) {
        if (const std::uint64_t number = ringFileNumber(entry->d_name))
            found.emplace_back(number, entry->d_name);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

bool writeAll(int fd, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Appends from's bytes after skip to output; false on any failed step.
bool appendFile(int from, std::uint64_t skip, int output)
{
    std::vector<unsigned char> buffer(1 << 20);
    off_t at = off_t(skip);
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!writeAll(output, buffer.data(), std::size_t(got)))
            return false;
        at += got;
    }
}
} // namespace

std::string ringFileName(std::uint64_t number)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%010llu", static_cast<unsigned long long>(number));
    return std::string(kRingFilePrefix) + digits + kRingFileSuffix;
}

RingFiles::RingFiles(pcap_t *handle, int folder, std::string folderPath, const CaptureLimits &limits)
    : m_handle(handle)
    , m_folder(folder)
    , m_folderPath(std::move(folderPath))
    , m_fileBytes(limits.ringFileMegabytes * kBytesPerMegabyte)
    , m_closedFilesKept(limits.ringMegabytes / std::max<std::uint64_t>(limits.ringFileMegabytes, 1))
{
}

RingFiles::~RingFiles() = default;

std::unique_ptr<RingFiles> RingFiles::start(pcap_t *handle, int folder, const std::string &folderPath,
                                            const CaptureLimits &limits, int *error)
{
    if (!limits.ring()) {
        *error = EINVAL;
        return nullptr;
    }
    // Files of an earlier ring would be joined with this one's.
    removeRingFiles(folder);
    std::unique_ptr<RingFiles> ring(new RingFiles(handle, folder, folderPath, limits));
    if (!ring->begin()) {
        *error = ring->m_error;
        return nullptr;
    }
    return ring;
}

void RingFiles::fail(int error)
{
    if (m_error == 0)
        m_error = error != 0 ? error : EIO;
}

bool RingFiles::begin()
{
    if (m_current) {
        const bool closed = m_current->close();
        const std::uint64_t records = m_current->records();
        const std::uint64_t bytes = m_current->bytes();
        if (!closed) {
            fail(m_current->error());
            return false;
        }
        m_closed.push_back({ ringFileName(m_number), records, bytes });
        m_current.reset();
    }
    // The oldest go as the new one begins.
    while (m_closed.size() > m_closedFilesKept) {
        if (::unlinkat(m_folder, m_closed.front().name.c_str(), 0) != 0 && errno != ENOENT) {
            fail(errno);
            return false;
        }
        m_closed.pop_front();
    }
    if (m_number == kMaxRingFileNumber) {
        fail(EFBIG);
        return false;
    }
    ++m_number;
    const std::string name = ringFileName(m_number);
    int error = 0;
    m_current = SavefileWriter::open(m_handle, FilePlace(m_folder, name, m_folderPath + "/" + name), &error);
    if (!m_current) {
        fail(error);
        return false;
    }
    return true;
}

bool RingFiles::write(const pcap_pkthdr *header, const unsigned char *data)
{
    if (failed())
        return false;
    const std::uint64_t recordBytes = savefile::kRecordHeaderSize + header->caplen;
    if (m_current->records() > 0 && m_current->bytes() + recordBytes > m_fileBytes && !begin())
        return false;
    if (!m_current->write(header, data)) {
        fail(m_current->error());
        return false;
    }
    ++m_captured;
    return true;
}

bool RingFiles::flush()
{
    if (failed())
        return false;
    if (!m_current->flush()) {
        fail(m_current->error());
        return false;
    }
    return true;
}

bool RingFiles::close()
{
    if (m_current && !m_current->close())
        fail(m_current->error());
    return !failed();
}

std::uint64_t RingFiles::kept() const
{
    std::uint64_t records = m_current ? m_current->records() : 0;
    for (const Closed &file : m_closed)
        records += file.records;
    return records;
}

std::uint64_t RingFiles::keptBytes() const
{
    std::uint64_t bytes = m_current ? m_current->bytes() : 0;
    for (const Closed &file : m_closed)
        bytes += file.bytes;
    return bytes;
}

std::uint64_t RingFiles::newestFlushedBytes() const
{
    return m_current ? m_current->flushedBytes() : 0;
}

int openOwnRingFile(int folder, const std::string &name)
{
    const int from = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (from >= 0
        && (fstat(from, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()
            || std::uint64_t(st.st_size) < savefile::kFileHeaderSize)) {
        ::close(from);
        return -1;
    }
    return from;
}

bool joinRingFiles(int folder, int output)
{
    if (::ftruncate(output, 0) != 0 || ::lseek(output, 0, SEEK_SET) != 0)
        return false;
    bool fine = true;
    bool headerWritten = false;
    for (const auto &[number, name] : ringFilesIn(folder)) {
        const int from = openOwnRingFile(folder, name);
        if (from < 0)
            continue; // not one of ours
        // Each file of the ring starts with the same header: the first one's stays.
        fine = appendFile(from, headerWritten ? savefile::kFileHeaderSize : 0, output) && fine;
        headerWritten = true;
        fine = ::close(from) == 0 && fine;
        if (fine)
            fine = ::unlinkat(folder, name.c_str(), 0) == 0;
    }
    return fine && ::fsync(output) == 0;
}

bool hasRingFiles(int folder)
{
    return !ringFilesIn(folder).empty();
}

void removeRingFiles(int folder)
{
    for (const auto &[number, name] : ringFilesIn(folder)) {
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == geteuid())
            (void)::unlinkat(folder, name.c_str(), 0);
    }
}

} // namespace capture
