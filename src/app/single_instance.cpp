#include "app/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {

// The abstract address: a NUL byte, then the name (no file, no permissions).
socklen_t abstractAddress(const std::string &name, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.data(), length);
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

// True when the name's holder runs as this user.
bool heldByThisUser(const sockaddr_un &address, socklen_t length)
{
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    bool ours = false;
    if (connect(probe, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        ucred peer {};
        socklen_t size = sizeof peer;
        ours = getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
    }
    close(probe);
    return ours;
}

} // namespace

std::string SingleInstanceGuard::defaultName()
{
    return "brindle-" + std::to_string(geteuid());
}

SingleInstanceGuard::SingleInstanceGuard(const std::string &name)
{
    sockaddr_un address {};
    const socklen_t length = abstractAddress(name, address);
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_acquired = true; // no guard can be had: start without one
        return;
    }
    if (bind(m_fd, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
        // Listening lets a later start ask who holds the name.
        listen(m_fd, 4);
        m_acquired = true;
        return;
    }
    const int error = errno;
    close(m_fd);
    m_fd = -1;
    m_acquired = error != EADDRINUSE || !heldByThisUser(address, length);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace app
