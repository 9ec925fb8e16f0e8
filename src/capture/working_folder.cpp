#include "capture/working_folder.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

WorkingFolder::WorkingFolder(int descriptor, std::string path) : m_fd(descriptor), m_path(std::move(path)) { }

WorkingFolder::~WorkingFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int createPrivateFile(const FilePlace &place)
{
    // Open before emptying, so that a FIFO or device planted at the name is
    // refused without blocking or being written.
    int fd;
    do {
        fd = ::openat(place.folder, place.name.c_str(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    int error = fstat(fd, &st) != 0 ? errno : 0;
    if (!error && !S_ISREG(st.st_mode))
        error = EINVAL;
    if (!error && (fcntl(fd, F_SETFL, 0) != 0 || ftruncate(fd, 0) != 0))
        error = errno;
    if (error) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool removeFile(const FilePlace &place)
{
    return ::unlinkat(place.folder, place.name.c_str(), 0) == 0;
}

} // namespace capture
