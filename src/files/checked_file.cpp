#include "files/checked_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace files {

namespace {
constexpr int kCreateMode = 0666; // the umask narrows it, as for any new file
constexpr std::size_t kTemporaryNameStem = 64; // keeps the name within NAME_MAX

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string fileNameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string temporaryName(const std::string &destination)
{
    static std::atomic<unsigned> counter { 0 };
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%llx.part", long(getpid()), counter++,
                  static_cast<unsigned long long>(ticks));
    const std::string folder = folderOf(destination);
    return (folder == "/" ? "" : folder) + "/." + fileNameOf(destination).substr(0, kTemporaryNameStem)
            + suffix;
}

// A temporary place beside destination, in the same folder.
FilePlace temporaryBeside(const FilePlace &destination)
{
    const std::string name = temporaryName(destination.name);
    if (!destination.inFolder())
        return FilePlace(name);
    return FilePlace(destination.folder, name, folderOf(destination.shown) + "/" + fileNameOf(name));
}

// The regular file at place, open while the holder lasts; null when it
// names nothing, a link or anything else. Opened without blocking, so a
// FIFO there is never waited on.
std::shared_ptr<const HeldFile> holdRegularFile(const FilePlace &place)
{
    const int fd = ::openat(place.folder, place.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto held = std::make_shared<const HeldFile>(fd);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    return held;
}
} // namespace

FilePlace temporaryPlaceBeside(const FilePlace &place)
{
    return temporaryBeside(place);
}

void removeInBackground(const FilePlace &place)
{
    // Held open, the file outlives its name: the unlink frees nothing and
    // returns at once, and the last close does the freeing.
    auto held = holdRegularFile(place);
    ::unlinkat(place.folder, place.name.c_str(), 0);
    if (held)
        closeInBackground(std::move(held));
}

void closeInBackground(std::shared_ptr<const HeldFile> file)
{
    try {
        std::thread([file = std::move(file)]() mutable { file.reset(); }).detach();
    } catch (const std::system_error &) {
    }
}

HeldFile::~HeldFile()
{
    ::close(fd); // read only, or written and read back: nothing to lose
}

int CheckedFile::openWith(const FilePlace &place, int flags)
{
    abort();
    do {
        m_fd = ::openat(place.folder, place.name.c_str(), flags | place.noFollow() | O_CLOEXEC, kCreateMode);
    } while (m_fd < 0 && errno == EINTR);
    return m_fd < 0 ? errno : 0;
}

int CheckedFile::createReplacing(const std::string &path)
{
    return openWith(path, O_WRONLY | O_CREAT | O_TRUNC);
}

int CheckedFile::createNoFollow(const FilePlace &place)
{
    // Open before truncating, so a FIFO or device planted at path is refused
    // without blocking or being written.
    if (int error = openWith(place, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK))
        return error;
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        abort();
        return EINVAL;
    }
    if (fcntl(m_fd, F_SETFL, 0) != 0 || ftruncate(m_fd, 0) != 0) {
        const int error = errno;
        abort();
        return error;
    }
    return 0;
}

int CheckedFile::openAppendNoFollow(const FilePlace &place)
{
    if (int error = openWith(place, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK))
        return error;
    struct stat st {};
    if (fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(m_fd, F_SETFL, O_APPEND) != 0) {
        abort();
        return EINVAL;
    }
    return 0;
}

int CheckedFile::createTemporaryBeside(const FilePlace &destination)
{
    abort();
    // A file that may not be written is not replaced either.
    if (::faccessat(destination.folder, destination.name.c_str(), W_OK, 0) != 0 && errno != ENOENT)
        return errno;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        FilePlace candidate = temporaryBeside(destination);
        error = openWith(candidate, O_WRONLY | O_CREAT | O_EXCL);
        if (!error)
            m_temporary = std::move(candidate);
    }
    if (error)
        return error;
    m_destination = destination;
    // Replacing a file keeps its permissions, as copying over it would.
    struct stat st {};
    if (::fstatat(destination.folder, destination.name.c_str(), &st, destination.inFolder() ? AT_SYMLINK_NOFOLLOW : 0)
            == 0
        && S_ISREG(st.st_mode))
        fchmod(m_fd, st.st_mode & 07777);
    return 0;
}

int CheckedFile::write(const void *data, std::size_t size)
{
    if (m_fd < 0)
        return EBADF;
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC; // no progress on a regular file: nothing more fits
        bytes += written;
        size -= std::size_t(written);
    }
    return 0;
}

int CheckedFile::close()
{
    if (m_fd < 0)
        return EBADF;
    const int fd = m_fd;
    m_fd = -1;
    // Linux closes the descriptor even when close reports an error; never retry.
    return ::close(fd) == 0 ? 0 : errno;
}

int CheckedFile::commit()
{
    if (m_temporary.name.empty())
        return close();
    const FilePlace temporary = m_temporary;
    int error = m_fd >= 0 ? close() : 0;
    std::shared_ptr<const HeldFile> replaced = error ? nullptr : holdRegularFile(m_destination);
    if (!error
        && ::renameat(temporary.folder, temporary.name.c_str(), m_destination.folder, m_destination.name.c_str())
            != 0)
        error = errno;
    if (!error)
        m_replaced = std::move(replaced);
    if (error)
        ::unlinkat(temporary.folder, temporary.name.c_str(), 0);
    m_temporary = FilePlace(std::string());
    m_destination = FilePlace(std::string());
    return error;
}

void CheckedFile::abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.name.empty()) {
        ::unlinkat(m_temporary.folder, m_temporary.name.c_str(), 0);
        m_temporary = FilePlace(std::string());
        m_destination = FilePlace(std::string());
    }
}

} // namespace files
