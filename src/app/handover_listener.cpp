#include "app/handover_listener.h"

#include "app/single_instance.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace app {

namespace {
// 13 bytes of tag and 4096 of path make 4109.
constexpr std::size_t kMaxMessage = kHandoverTag.size() + kMaxHandoverPath;
}

struct HandoverListener::Peer
{
    int fd = -1;
    std::string message;
    std::unique_ptr<QSocketNotifier> readable;
    std::unique_ptr<QTimer> deadline;
    ~Peer()
    {
        // The notifier goes before the descriptor is closed, so it never watches a number that is
        // closed or reused.
        readable.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

HandoverListener::HandoverListener(int listeningFd, QObject *parent) : QObject(parent), m_listeningFd(listeningFd)
{
    // Without a usable descriptor no notifier is made, and the object simply hears nothing.
    if (m_listeningFd < 0)
        return;
    // accept() must never wait: the UI thread runs this.
    const int flags = fcntl(m_listeningFd, F_GETFL);
    if (flags < 0 || fcntl(m_listeningFd, F_SETFL, flags | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(m_listeningFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { acceptPeers(); });
}

// Defined here because the header only declares Peer, and destroying m_peers needs the full type.
HandoverListener::~HandoverListener() = default;

void HandoverListener::acceptPeers()
{
    for (;;) {
        const int fd = accept4(m_listeningFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return; // EAGAIN: none left; anything else: try again on the next wake
        }
        ucred peer {};
        socklen_t size = sizeof peer;
        // The folder keeps other users out; should one get in all the same
        // (a descriptor passed on), it is not heard.
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()
            || m_peers.size() >= kMaxPeers) {
            ::close(fd);
            // Refused connections are closed and the loop goes on, so they do not stay queued.
            // With 8 peers held, a ninth ends here without an answer.
            continue;
        }
        auto owned = std::make_unique<Peer>();
        // The pointer stays valid when m_peers grows, since only the unique_ptr moves, not the
        // Peer.
        Peer *p = owned.get();
        p->fd = fd;
        p->readable = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(p->readable.get(), &QSocketNotifier::activated, this, [this, p] { readPeer(p); });
        p->deadline = std::make_unique<QTimer>();
        p->deadline->setSingleShot(true);
        connect(p->deadline.get(), &QTimer::timeout, this, [this, p] { dropPeer(p); });
        // Not restarted when data arrives, so it limits the whole message and not each pause.
        p->deadline->start(kPeerTimeoutMs);
        m_peers.push_back(std::move(owned));
    }
}

void HandoverListener::readPeer(Peer *peer)
{
    char block[1024];
    for (;;) {
        const ssize_t n = ::recv(peer->fd, block, sizeof block, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                dropPeer(peer);
            return;
        }
        if (n == 0)
            break; // the whole message is in
        if (peer->message.size() + std::size_t(n) > kMaxMessage) {
            dropPeer(peer);
            return;
        }
        peer->message.append(block, std::size_t(n));
    }
    // A start without a file only asks whether this instance is there.
    const std::optional<std::string> path = handedOverPath(peer->message);
    if (path)
        ::send(peer->fd, &kHandoverTaken, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    dropPeer(peer);
    if (path && !path->empty())
        emit pathHandedOver(*path);
}

void HandoverListener::dropPeer(Peer *peer)
{
    const auto found = std::find_if(m_peers.begin(), m_peers.end(), [peer](const auto &p) { return p.get() == peer; });
    // A peer already dropped is not found, so a second call does nothing.
    if (found == m_peers.end())
        return;
    // Dropped from inside its own notifier's or timer's signal: delete later.
    std::unique_ptr<Peer> gone = std::move(*found);
    m_peers.erase(found);
    gone->readable->setEnabled(false);
    gone->deadline->stop();
    // The empty lambda exists for its capture: the Peer is destroyed, and its descriptor closed,
    // once the event loop has run it.
    QTimer::singleShot(0, this, [released = std::shared_ptr<Peer>(std::move(gone))] { });
}

} // namespace app
