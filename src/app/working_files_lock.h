// A lock file held for the life of the instance that uses what lies beside
// it. Beside the working files it is taken before the stale files are
// removed, so that no start ever deletes working files that a live instance
// holds; beside the instance socket it is the single-instance guard.
#pragma once

#include "capture/working_folder.h"

namespace app {

class WorkingFilesLock
{
public:
    // lock: a file in the folder of the working files.
    explicit WorkingFilesLock(const capture::FilePlace &lock);
    // Removes the lock file, then lets go of it.
    ~WorkingFilesLock();
    WorkingFilesLock(const WorkingFilesLock &) = delete;
    WorkingFilesLock &operator=(const WorkingFilesLock &) = delete;

    // True when a live process holds the lock: the working files are its own.
    bool heldElsewhere() const { return m_heldElsewhere; }
    // True while this process holds it.
    bool held() const { return m_fd >= 0; }

private:
    capture::FilePlace m_place;
    int m_fd = -1;
    bool m_heldElsewhere = false;
};

} // namespace app
