// One running instance per user: an advisory lock on a file in the user's
// private directory. The kernel drops the lock when the process ends, however it ends.
#pragma once

#include <string>

namespace app {

class SingleInstanceGuard
{
public:
    explicit SingleInstanceGuard(const std::string &lockPath);
    ~SingleInstanceGuard();
    SingleInstanceGuard(const SingleInstanceGuard &) = delete;
    SingleInstanceGuard &operator=(const SingleInstanceGuard &) = delete;

    // False when another instance of this user holds the lock.
    bool acquired() const { return m_acquired; }

private:
    int m_fd = -1;
    bool m_acquired = false;
};

} // namespace app
