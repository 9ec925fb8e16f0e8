#include "app/single_instance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace app {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kListenBacklog = 4;
constexpr auto kRetryPause = std::chrono::milliseconds(50);

// The socket's address through the open, checked folder: short whatever the
// folder's path, and no renaming above the folder can move it.
socklen_t socketAddress(const capture::WorkingFolder &folder, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string path
        = "/proc/self/fd/" + std::to_string(folder.descriptor()) + "/" + kInstanceSocketName;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size(), sizeof address.sun_path - 1));
    return socklen_t(sizeof address);
}

bool peerIsThisUser(int fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer
        && peer.uid == geteuid();
}

// What sits at the socket's name: our own socket, nothing (yet), or anything else.
enum class AtName { OurSocket, Nothing, Other };

AtName whatIsAtName(const capture::WorkingFolder &folder)
{
    struct stat st
    {
    };
    if (::fstatat(folder.descriptor(), kInstanceSocketName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? AtName::Nothing : AtName::Other;
    return S_ISSOCK(st.st_mode) && st.st_uid == geteuid() ? AtName::OurSocket : AtName::Other;
}

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left
        = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60000));
}

// Waits until fd is ready for events, at most until deadline.
bool ready(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd wait { fd, events, 0 };
        const int n = poll(&wait, 1, millisecondsLeft(deadline));
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1 && (wait.revents & events) != 0;
    }
}

bool writeAll(int fd, const std::string &data, Clock::time_point deadline)
{
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && ready(fd, POLLOUT, deadline))
            continue;
        return false;
    }
    return true;
}

enum class Connection { Made, NotYet, Failed };

// Connects fd to this user's instance, waiting at most until deadline. An
// instance between taking its lock and listening is not there yet.
Connection connectToInstance(
    int fd, const capture::WorkingFolder &folder, Clock::time_point deadline)
{
    const AtName at = whatIsAtName(folder);
    if (at != AtName::OurSocket)
        return at == AtName::Nothing ? Connection::NotYet : Connection::Failed;
    // A listener whose queue is full keeps connect() waiting: bounded here.
    const int left = std::max(1, millisecondsLeft(deadline));
    const timeval timeout { left / 1000, (left % 1000) * 1000 };
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0)
        return Connection::Failed;
    sockaddr_un address {};
    const socklen_t length = socketAddress(folder, address);
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr *>(&address), length);
    } while (result != 0 && errno == EINTR && Clock::now() < deadline);
    if (result == 0)
        return Connection::Made;
    return errno == ENOENT || errno == ECONNREFUSED ? Connection::NotYet : Connection::Failed;
}

// Sends message over a connected socket and waits for the taken answer.
bool deliver(int fd, const std::string &message, Clock::time_point deadline)
{
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    if (!writeAll(fd, message, deadline) || shutdown(fd, SHUT_WR) != 0)
        return false;
    for (;;) {
        if (!ready(fd, POLLIN, deadline))
            return false;
        char answer = 0;
        const ssize_t n = recv(fd, &answer, 1, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        return n == 1 && answer == kHandoverTaken;
    }
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(std::shared_ptr<const capture::WorkingFolder> folder)
    : m_folder(std::move(folder))
{
    if (!m_folder || m_folder->descriptor() < 0)
        return; // no guard can be had: start without one
    m_lock = std::make_unique<WorkingFilesLock>(m_folder->place(kInstanceLockName));
    if (m_lock->heldElsewhere()) {
        m_acquired = false;
        return;
    }
    if (!m_lock->held())
        return;
    // Only the lock's holder binds or removes the socket, so a socket found
    // here is one an ended instance left. Anything else stays untouched (and
    // this instance then hears no later starts).
    const AtName at = whatIsAtName(*m_folder);
    if (at == AtName::Other
        || (at == AtName::OurSocket
            && ::unlinkat(m_folder->descriptor(), kInstanceSocketName, 0) != 0))
        return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    sockaddr_un address {};
    const socklen_t length = socketAddress(*m_folder, address);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0
        || listen(fd, kListenBacklog) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    if (m_fd < 0)
        return;
    ::unlinkat(m_folder->descriptor(), kInstanceSocketName, 0);
    ::close(m_fd);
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
    if (path.empty())
        return std::string();
    if (path.size() > kMaxHandoverPath || path.front() != '/'
        || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    return std::string(path);
}

bool handOverToRunningInstance(
    const capture::WorkingFolder &folder, const std::string &path, int timeoutMs)
{
    if (!handedOverPath(handoverMessage(path)) || folder.descriptor() < 0)
        return false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const Connection connection = connectToInstance(fd, folder, deadline);
        // The peer's credentials are those it had when it listened: an
        // instance of another user hears nothing, not even which file.
        const bool taken = connection == Connection::Made && peerIsThisUser(fd)
            && deliver(fd, handoverMessage(path), deadline);
        ::close(fd);
        if (connection != Connection::NotYet || Clock::now() + kRetryPause >= deadline)
            return taken;
        std::this_thread::sleep_for(kRetryPause);
    }
}

} // namespace app
