// A lock beside the working files, held for the life of the instance that
// uses them. It is taken before the stale files are removed, so that no
// start ever deletes working files that a live instance holds.
#pragma once

#include <string>

namespace app {

class WorkingFilesLock
{
public:
    // lockPath: a file in the folder of the working files.
    explicit WorkingFilesLock(const std::string &lockPath);
    // Removes the lock file, then lets go of it.
    ~WorkingFilesLock();
    WorkingFilesLock(const WorkingFilesLock &) = delete;
    WorkingFilesLock &operator=(const WorkingFilesLock &) = delete;

    // True when a live process holds the lock: the working files are its own.
    bool heldElsewhere() const { return m_heldElsewhere; }

private:
    std::string m_path;
    int m_fd = -1;
    bool m_heldElsewhere = false;
};

} // namespace app
