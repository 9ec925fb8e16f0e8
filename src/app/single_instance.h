// One running instance per user and runtime folder: a lock file held for the
// instance's life, beside a Unix socket in a folder only this user can enter
// ($XDG_RUNTIME_DIR when it is private, else the private per-user folder).
// Another user can neither take the name first nor reach the socket; a
// second start with another runtime folder gets a guard of its own, and the
// working files' lock still keeps it off the first one's files.
//
// The holder also takes files from later starts: `Brindle FILE` while an
// instance runs hands FILE's absolute path (its bytes, as the file system
// has them) to it over that socket, and the running window loads it. Both
// sides check that the other runs as this user, and every wait on the other
// side is bounded.
#pragma once

#include "app/working_files_lock.h"
#include "capture/working_folder.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr char kInstanceSocketName[] = "brindle.socket";
inline constexpr char kInstanceLockName[] = "brindle.socket.lock";

class SingleInstanceGuard
{
public:
    // folder: where the lock and the socket live (openInstanceFolder); null
    // when none could be had, and the program then starts without a guard.
    explicit SingleInstanceGuard(std::shared_ptr<const capture::WorkingFolder> folder);
    // Removes the socket while the lock is still held, then lets go of both.
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // False when another live instance holds the lock.
    bool acquired() const { return m_acquired; }

    // The listening socket while this instance holds the lock, else -1 (also
    // when something other than our own socket sits at the name: it stays).
    int listeningDescriptor() const { return m_fd; }

    const std::shared_ptr<const capture::WorkingFolder> &folder() const { return m_folder; }

private:
    std::shared_ptr<const capture::WorkingFolder> m_folder;
    std::unique_ptr<WorkingFilesLock> m_lock;
    int m_fd = -1;
    bool m_acquired = true;
};

// The longest path a handover carries, and so the longest message heard.
inline constexpr std::size_t kMaxHandoverPath = 4096;
inline constexpr std::string_view kHandoverTag = "brindle-open\n";
// What the receiver answers once it has taken a message.
inline constexpr char kHandoverTaken = '1';
// How long a later start waits for the running instance, in all.
inline constexpr int kHandoverTimeoutMs = 3000;

// The message that hands path over; an empty path only asks whether the
// instance is there.
std::string handoverMessage(const std::string &path);
// The path a received message carries: none unless it is the tag, then
// empty (a start without a file) or an absolute path of at most
// kMaxHandoverPath bytes without a NUL byte.
std::optional<std::string> handedOverPath(std::string_view message);

// Hands path (absolute, or empty for none) to the instance of this user
// whose socket is in folder, and waits for it to say it took it, at most
// timeoutMs in all. False when no such instance answered in time.
bool handOverToRunningInstance(const capture::WorkingFolder &folder, const std::string &path,
    int timeoutMs = kHandoverTimeoutMs);

} // namespace app
