// One running instance per user, whatever the environment says (another
// HOME, TEMP or XDG_RUNTIME_DIR under su, sudo -u, cron or env -i): an
// abstract Unix socket named after the user id. The kernel drops the name
// when the process ends, however it ends.
#pragma once

#include <string>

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

private:
    int m_fd = -1;
    bool m_acquired = false;
};

} // namespace app
