#include "app/working_files_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {
constexpr int kAttempts = 3;

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

WorkingFilesLock::WorkingFilesLock(const capture::FilePlace &lock) : m_place(lock)
{
    // A holder that ends removes the file under its lock; whoever locked that
    // removed file tries again on the one now at the path.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int fd = ::openat(m_place.folder, m_place.name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0)
            return; // no lock can be had here: go on without one
        struct stat opened {};
        if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != geteuid()) {
            ::close(fd);
            return;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            m_heldElsewhere = errno == EWOULDBLOCK;
            ::close(fd);
            return;
        }
        struct stat atPath {};
        if (::fstatat(m_place.folder, m_place.name.c_str(), &atPath, AT_SYMLINK_NOFOLLOW) == 0
            && sameFile(opened, atPath)) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
}

WorkingFilesLock::~WorkingFilesLock()
{
    if (m_fd < 0)
        return;
    capture::removeFile(m_place);
    ::close(m_fd);
}

} // namespace app
