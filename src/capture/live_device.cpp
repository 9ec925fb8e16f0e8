#include "capture/live_device.h"

#include <pcap/pcap.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>

#include <set>

namespace capture {

namespace {
// The open descriptors that a started program would inherit.
std::set<int> inheritableDescriptors()
{
    std::set<int> found;
    DIR *folder = opendir("/proc/self/fd");
    if (!folder)
        return found;
    const int own = dirfd(folder);
    while (const dirent *entry = readdir(folder)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (*end != '\0' || end == entry->d_name || fd == own)
            continue;
        const int flags = fcntl(int(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            found.insert(int(fd));
    }
    closedir(folder);
    return found;
}

// libpcap opens its packet socket, and a wake-up descriptor it does not
// expose, without close-on-exec; a browser started during a capture must not
// inherit them. Whatever became inheritable while the device was opened is
// made close-on-exec (a descriptor another thread opened meanwhile only
// loses being passed to programs, which none of ours relies on).
bool closeNewDescriptorsOnExec(const std::set<int> &before, std::string *error)
{
    for (const int fd : inheritableDescriptors()) {
        if (before.count(fd))
            continue;
        const int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0)
            continue;
        if (errno != EBADF) { // EBADF: another thread closed it since
            *error = std::strerror(errno);
            return false;
        }
    }
    return true;
}
} // namespace

pcap_t *openLiveDevice(const std::string &device, bool promiscuous, LiveOpenError *error,
    int snapshotLength, int bufferBytes)
{
    const std::set<int> inheritableBefore = inheritableDescriptors();
    char errorBuffer[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_create(device.c_str(), errorBuffer);
    if (!handle) {
        error->text = errorBuffer;
        return nullptr;
    }
    pcap_set_snaplen(handle, snapshotLength);
    pcap_set_promisc(handle, promiscuous ? 1 : 0);
    pcap_set_timeout(handle, kReadTimeoutMs);
    pcap_set_buffer_size(handle, bufferBytes);
    const int status = pcap_activate(handle);
    if (status < 0) {
        // Some failures leave libpcap's own text empty; its status text then says why.
        const std::string reason = pcap_geterr(handle);
        error->text = reason.empty() ? pcap_statustostr(status) : reason;
        error->permissionDenied
            = status == PCAP_ERROR_PERM_DENIED || status == PCAP_ERROR_PROMISC_PERM_DENIED;
        pcap_close(handle);
        return nullptr;
    }
    if (!closeNewDescriptorsOnExec(inheritableBefore, &error->text)) {
        pcap_close(handle);
        return nullptr;
    }
    return handle;
}

} // namespace capture
