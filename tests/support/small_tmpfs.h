// A small tmpfs for real disk faults (full, read-only) in tests; needs root.
#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

// A tmpfs mounted on a fresh folder, unmounted when it goes; size may carry
// further mount options ("16m,mode=0700").
class SmallTmpfs
{
public:
    explicit SmallTmpfs(const std::string &folder, const std::string &size = "64k") : m_path(folder)
    {
        std::filesystem::create_directories(m_path);
        if (geteuid() != 0) {
            m_reason = "needs root to mount a tmpfs";
            return;
        }
        const std::string options = "size=" + size;
        if (mount("tmpfs", m_path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_reason = std::string("mount failed: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs()
    {
        if (m_mounted)
            umount2(m_path.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    const std::string &skipReason() const { return m_reason; }
    const std::string &path() const { return m_path; }
    bool remountReadOnly()
    {
        return mount("tmpfs", m_path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string m_path;
    std::string m_reason;
    bool m_mounted = false;
};

} // namespace testsupport
