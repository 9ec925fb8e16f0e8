/*
 * Uses one abstract socket name both as a lock and as a channel for a file path. The guard's
 * constructor binds the name and listens; when the name is taken, it connects to the holder and
 * compares user ids to decide whether this start must yield. handOverToRunningInstance connects
 * the same way, sends a tagged message, closes its writing side and waits for a one-byte answer.
 * handoverMessage and handedOverPath define the format for both ends and must change together.
 */
#include "app/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <poll.h>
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
    // The length is part of an abstract name, so bind and connect must pass exactly the bytes
    // used, not sizeof address. "brindle-1000" gives 2 + 1 + 12 = 15.
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool peerIsThisUser(int fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    // On the connecting side the kernel reports the credentials of the process that called listen,
    // not anything the peer sent.
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

// A socket connected to the name's holder when it runs as this user, else -1.
int connectToThisUsersHolder(const sockaddr_un &address, socklen_t length)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0 && peerIsThisUser(fd))
        return fd;
    close(fd);
    return -1;
}

// True when the name's holder runs as this user.
bool heldByThisUser(const sockaddr_un &address, socklen_t length)
{
    // Connects and closes without sending, so a running instance sees an empty message, which
    // handedOverPath rejects.
    const int probe = connectToThisUsersHolder(address, length);
    if (probe < 0)
        return false;
    close(probe);
    return true;
}

bool writeAll(int fd, const std::string &data)
{
    for (std::size_t done = 0; done < data.size();) {
        // send may take only part of the data, so done moves on by what was accepted. MSG_NOSIGNAL
        // makes a closed peer an error here instead of a SIGPIPE that would end the program.
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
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
    // Saved first because close may overwrite errno.
    const int error = errno;
    close(m_fd);
    m_fd = -1;
    // Yields only if the name is in use and its holder proves to be this user. In the other cases
    // the start goes on with m_fd at -1, so listeningDescriptor() gives -1 too.
    m_acquired = error != EADDRINUSE || !heldByThisUser(address, length);
}

std::string handoverMessage(const std::string &path)
{
    return std::string(kHandoverTag) + path;
}

std::optional<std::string> handedOverPath(std::string_view message)
{
    if (!message.starts_with(kHandoverTag))
        return std::nullopt;
    const std::string_view path = message.substr(kHandoverTag.size());
    // "brindle-open\n/a" gives "/a"; the tag alone or a relative path gives nothing.
    if (path.empty() || path.size() > kMaxHandoverPath || path.front() != '/'
        || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(path);
}

bool handOverToRunningInstance(const std::string &path, const std::string &name, int timeoutMs)
{
    // Parses its own message first, so a path the receiver would reject is refused before
    // connecting.
    const std::optional<std::string> checked = handedOverPath(handoverMessage(path));
    if (!checked)
        return false;
    sockaddr_un address {};
    const socklen_t length = abstractAddress(name, address);
    const int fd = connectToThisUsersHolder(address, length);
    if (fd < 0)
        return false;
    // The message has no length field: the receiver reads until end of stream, which this shutdown
    // produces while leaving the reading side open for the answer.
    bool taken = writeAll(fd, handoverMessage(path)) && shutdown(fd, SHUT_WR) == 0;
    if (taken) {
        pollfd wait { fd, POLLIN, 0 };
        int ready;
        do {
            ready = poll(&wait, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        char answer = 0;
        // poll also reports 1 when the peer hangs up; recv then returns 0 and the handover counts
        // as not taken.
        taken = ready == 1 && recv(fd, &answer, 1, 0) == 1 && answer == kHandoverTaken;
    }
    close(fd);
    return taken;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace app
