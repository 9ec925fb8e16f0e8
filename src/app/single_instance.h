// One running instance per user, whatever the environment says (another
// HOME, TEMP or XDG_RUNTIME_DIR under su, sudo -u, cron or env -i): an
// abstract Unix socket named after the user id. The kernel drops the name
// when the process ends, however it ends.
//
// The holder also takes files from later starts: `Brindle FILE` while an
// instance runs hands FILE's absolute path to it over that socket, and the
// running window loads it. Only a peer of the same user is heard, and only a
// short, well-formed message.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class SingleInstanceGuard
{
public:
    // name: the socket's name in the abstract namespace; the default is
    // "brindle-" and the user id.
    explicit SingleInstanceGuard(const std::string &name = defaultName());
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // False when another instance of this user holds the name. A name held
    // by another user's process is no instance of ours: the program then
    // starts without a guard, as when none can be had.
    bool acquired() const { return m_acquired; }

    static std::string defaultName();

    // The listening socket while this instance holds the name, else -1.
    int listeningDescriptor() const { return m_acquired ? m_fd : -1; }

private:
    int m_fd = -1;
    bool m_acquired = false;
};

// The longest path a handover carries, and so the longest message heard.
inline constexpr std::size_t kMaxHandoverPath = 4096;
inline constexpr std::string_view kHandoverTag = "brindle-open\n";
// What the receiver answers once it has taken a message.
inline constexpr char kHandoverTaken = '1';

// The message that hands path over.
std::string handoverMessage(const std::string &path);
// The path a received message carries: none unless it is the tag, then an
// absolute path of at most kMaxHandoverPath bytes without a NUL byte.
std::optional<std::string> handedOverPath(std::string_view message);

// Hands path (absolute) to the instance of this user that holds name and
// waits (at most timeoutMs) for it to say it took it. False when there is no
// such instance or it did not answer.
bool handOverToRunningInstance(const std::string &path, const std::string &name = SingleInstanceGuard::defaultName(),
                               int timeoutMs = 5000);

} // namespace app
