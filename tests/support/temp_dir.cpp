#include "support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace testsupport {

namespace {
// The folders alive now, so that a test program that crashes (a fault, an
// abort, a kill by ctest's time limit) still removes them on its way out:
// destructors do not run then. Fixed slots, as the handler may not allocate.
constexpr int kSlots = 64;
constexpr std::size_t kPathRoom = 512;
char g_folders[kSlots][kPathRoom];
std::atomic<bool> g_used[kSlots];
pid_t g_owner = 0; // a forked child that crashes leaves its parent's folders alone
std::mutex g_registryLock;

constexpr int kFatalSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTERM, SIGINT };
struct sigaction g_previous[std::size(kFatalSignals)];

// Removes what lies in the folder at fd, then closes fd. Best effort: the program is ending.
void removeContents(int fd)
{
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return;
    }
    while (const dirent *entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (unlinkat(fd, entry->d_name, 0) == 0)
            continue;
        fchmodat(fd, entry->d_name, S_IRWXU, 0); // tests take rights away to provoke errors
        const int child = openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
            removeContents(child);
        unlinkat(fd, entry->d_name, AT_REMOVEDIR);
    }
    closedir(dir);
}

void onFatalSignal(int signal)
{
    if (getpid() == g_owner) {
        for (int slot = 0; slot < kSlots; ++slot) {
            if (!g_used[slot].load())
                continue;
            chmod(g_folders[slot], S_IRWXU);
            const int fd = open(g_folders[slot], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                removeContents(fd);
            rmdir(g_folders[slot]);
        }
    }
    // The handler there was before (the default, or a sanitizer's) then has
    // its say: the signal, raised anew, arrives once this returns.
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (kFatalSignals[i] == signal)
            sigaction(signal, &g_previous[i], nullptr);
    }
    raise(signal);
}

void registerFolder(const std::string &path)
{
    const std::lock_guard<std::mutex> hold(g_registryLock);
    if (g_owner != getpid()) {
        // First folder of this process (or of a forked child: its parent's are not its own).
        g_owner = getpid();
        for (std::atomic<bool> &used : g_used)
            used.store(false);
    }
    // Once per program: a forked child keeps the handler and what it replaced.
    static bool installed = false;
    if (!installed) {
        installed = true;
        for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
            struct sigaction action {};
            action.sa_handler = onFatalSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_ONSTACK;
            sigaction(kFatalSignals[i], &action, &g_previous[i]);
        }
    }
    if (path.size() >= kPathRoom)
        return;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!g_used[slot].load()) {
            std::memcpy(g_folders[slot], path.c_str(), path.size() + 1);
            g_used[slot].store(true);
            return;
        }
    }
}

void forgetFolder(const std::string &path)
{
    const std::lock_guard<std::mutex> hold(g_registryLock);
    for (int slot = 0; slot < kSlots; ++slot) {
        if (g_used[slot].load() && path == g_folders[slot]) {
            g_used[slot].store(false);
            return;
        }
    }
}
} // namespace

TempDir::TempDir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brindle-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
    registerFolder(m_path);
}

TempDir::~TempDir()
{
    forgetFolder(m_path);
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Tests take rights away to provoke errors: give them back to ourselves
    // first, without following links out of the folder.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        if (ignored)
            break;
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(m_path, ignored);
}

} // namespace testsupport
