// The running instance's side of a handover: takes the paths that later
// starts send to the single-instance socket, on the UI thread without ever
// waiting on a peer.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace app {

class HandoverListener : public QObject
{
    Q_OBJECT
public:
    // The most peers heard at once, and how long one may take to say its piece.
    static constexpr std::size_t kMaxPeers = 8;
    static constexpr int kPeerTimeoutMs = 2000;

    // listeningFd: SingleInstanceGuard::listeningDescriptor(), kept by the guard.
    explicit HandoverListener(int listeningFd, QObject *parent = nullptr);
    ~HandoverListener() override;

signals:
    // A later start of this user handed over a well-formed path (absolute,
    // not yet checked for what it names): its bytes as the file system has them.
    void pathHandedOver(const std::string &path);

private:
    struct Peer;
    void acceptPeers();
    void readPeer(Peer *peer);
    void dropPeer(Peer *peer);

    int m_listeningFd;
    QSocketNotifier *m_notifier = nullptr;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

} // namespace app
