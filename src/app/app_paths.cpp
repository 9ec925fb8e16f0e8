#include "app/app_paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace app {

namespace {
const char kPrivateName[] = "brindle";
const char kLockName[] = "brindle.lock";
constexpr int kMostLinks = 40; // as the kernel allows in one path

// Owns one descriptor and closes it when destroyed; -1 means none. Declaring the moves removes the
// copies, so two objects cannot close the same number.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) { }
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) { }
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        // release() runs before the old descriptor is closed, so assigning an object to itself
        // keeps its descriptor.
        reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(-1); }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int m_fd;
};

struct OpenFolder
{
    Descriptor fd;
    std::string path; // absolute, no link in it
    // Read from fd itself, not from the path; it must be read again after a mode change, as
    // openPrivateChild does.
    struct stat st {};
};

bool trustedOwner(uid_t uid)
{
    return uid == 0 || uid == geteuid();
}

// A folder whose entries nobody else can rename, remove or replace.
bool trustedAbove(const struct stat &st)
{
    // A root-owned folder of mode 1777 passes because the sticky bit stops others renaming or
    // removing entries they do not own; the same folder with mode 0775 fails.
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return S_ISDIR(st.st_mode) && trustedOwner(st.st_uid) && (!othersWrite || (st.st_mode & S_ISVTX) != 0);
}

bool privateFolder(const struct stat &st)
{
    // 0077 covers the group and other bits: 0700 passes, 0750 leaves 0050 and fails.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

std::vector<std::string> componentsOf(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= path.size()) {
        // With no slash left, min turns npos into the size, and at then becomes size + 1, which
        // ends the loop. "/a//b/." gives "a" and "b"; ".." is kept for the caller to resolve.
        const std::size_t slash = std::min(path.find('/', at), path.size());
        std::string part = path.substr(at, slash - at);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        at = slash + 1;
    }
    return parts;
}

std::optional<OpenFolder> openFolderAt(int parent, const std::string &name, const std::string &path)
{
    // O_PATH needs no read permission on the folder and still serves fstat and the *at calls.
    // O_NOFOLLOW with O_DIRECTORY makes the open fail if the name has become a link since the
    // caller looked at it.
    OpenFolder folder { Descriptor(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)),
                        path };
    if (folder.fd.get() < 0 || fstat(folder.fd.get(), &folder.st) != 0 || !S_ISDIR(folder.st.st_mode))
        return std::nullopt;
    return folder;
}

std::string childPath(const std::string &folder, const std::string &name)
{
    // "/" is dropped as a prefix so that its children become "/tmp" and not "//tmp".
    return (folder == "/" ? "" : folder) + "/" + name;
}

// Opens the folder at the absolute path one step at a time from "/", through
// folders that are all trustedAbove; a link on the way is followed only when
// root or this user owns it. With create, a missing last folder is made
// (mode 0700). The folder itself is not checked here.
std::optional<OpenFolder> openCheckedPath(const std::string &absolute, bool create)
{
    if (absolute.empty() || absolute.front() != '/')
        return std::nullopt;
    std::vector<OpenFolder> chain;
    auto root = openFolderAt(AT_FDCWD, "/", "/");
    if (!root)
        return std::nullopt;
    chain.push_back(std::move(*root));
    std::vector<std::string> pending = componentsOf(absolute);
    // pending is a stack with the next component at the back, so the parts of a link's target can
    // be pushed on top and walked before what remains of the path.
    std::reverse(pending.begin(), pending.end());
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == "..") {
            // Goes back to the parent already opened on the way down. Links are resolved by then,
            // so this is the parent of the real folder; at "/" it stays put.
            if (chain.size() > 1)
                chain.pop_back();
            continue;
        }
        // This refers into chain, so it must not be used after chain is resized or pushed to.
        const OpenFolder &here = chain.back();
        if (!trustedAbove(here.st))
            return std::nullopt;
        struct stat st {};
        if (::fstatat(here.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only the last component may be created: with "/a/b/c" and no b, the walk fails even
            // when create is set.
            if (errno != ENOENT || !create || !pending.empty())
                return std::nullopt;
            // EEXIST means someone else made the entry first; the second fstatat then finds out
            // what it is, and a link goes through the link checks below.
            if (::mkdirat(here.fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
                return std::nullopt;
            if (::fstatat(here.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                return std::nullopt;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!trustedOwner(st.st_uid) || ++links > kMostLinks)
                return std::nullopt;
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(here.fd.get(), name.c_str(), target, sizeof target - 1);
            if (length <= 0)
                return std::nullopt;
            const std::string text(target, std::size_t(length));
            // An absolute target starts again from "/", a relative one from the folder holding the
            // link. For "/a/l/c" with l pointing to "../b", pending becomes "..", "b", "c" and the
            // walk ends at "/b/c".
            if (text.front() == '/')
                chain.resize(1);
            std::vector<std::string> parts = componentsOf(text);
            pending.insert(pending.end(), parts.rbegin(), parts.rend());
            continue;
        }
        auto next = openFolderAt(here.fd.get(), name, childPath(here.path, name));
        if (!next)
            return std::nullopt;
        chain.push_back(std::move(*next));
    }
    // The descriptors of the folders above are closed as chain goes out of scope; only the last
    // one is handed out.
    return std::move(chain.back());
}

// The folder name inside parent (which must be trustedAbove), made when
// missing; it must be this user's, and is closed to others if it was not.
std::optional<OpenFolder> openPrivateChild(const OpenFolder &parent, const std::string &name)
{
    if (!trustedAbove(parent.st))
        return std::nullopt;
    if (::mkdirat(parent.fd.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    auto child = openFolderAt(parent.fd.get(), name, childPath(parent.path, name));
    if (!child || child->st.st_uid != geteuid())
        return std::nullopt;
    if ((child->st.st_mode & 0077) != 0) {
        // fchmod refuses an O_PATH descriptor, so the folder is opened again for reading, as "."
        // relative to the one held, which cannot lead to a different folder. The fstat afterwards
        // refreshes the mode that privateFolder tests next.
        const Descriptor readable(::openat(child->fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable.get() < 0 || fchmod(readable.get(), 0700) != 0 || fstat(child->fd.get(), &child->st) != 0)
            return std::nullopt;
    }
    if (!privateFolder(child->st))
        return std::nullopt;
    return child;
}

std::string homeDirectory(const EnvironmentLookup &environment)
{
    const char *home = environment("HOME");
    if (home && *home)
        return home;
    if (const passwd *entry = getpwuid(getuid()))
        return entry->pw_dir;
    return "/";
}

bool isSet(const char *value)
{
    return value && *value;
}

std::optional<OpenFolder> openTemporaryFolder(const std::string &value)
{
    // A missing last folder is made with mode 0700, so it normally passes the next test and is
    // used directly, without a subfolder.
    auto folder = openCheckedPath(absolutePath(value), true);
    if (!folder)
        return std::nullopt;
    if (privateFolder(folder->st))
        return folder;
    // Ours but open to others, or shared (as /tmp is): a private folder of our own inside it.
    return openPrivateChild(*folder, "brindle-" + std::to_string(geteuid()));
}

std::string cacheFolder(const EnvironmentLookup &environment)
{
    const char *cache = environment("XDG_CACHE_HOME");
    return isSet(cache) ? absolutePath(cache) : absolutePath(homeDirectory(environment)) + "/.cache";
}

std::optional<OpenFolder> openPrivateUserFolder(const EnvironmentLookup &environment)
{
    const char *runtime = environment("XDG_RUNTIME_DIR");
    if (isSet(runtime)) {
        // The runtime folder is not created when missing. If it or its subfolder cannot be used,
        // control falls through to the cache folder.
        if (auto base = openCheckedPath(absolutePath(runtime), false)) {
            if (auto own = openPrivateChild(*base, kPrivateName))
                return own;
        }
    }
    if (auto base = openCheckedPath(cacheFolder(environment), true))
        return openPrivateChild(*base, kPrivateName);
    return std::nullopt;
}
} // namespace

// Gives an empty string when the current folder cannot be read, which openCheckedPath refuses. An
// empty path gives the current folder, and "/" keeps its slash. Links, "." and ".." are left as
// they are.
std::string absolutePath(const std::string &path)
{
    std::string absolute = path;
    if (absolute.empty() || absolute.front() != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here))
            return {};
        absolute = std::string(here) + "/" + path;
    }
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();
    return absolute;
}

std::shared_ptr<const capture::WorkingFolder> openWorkingFolder(const EnvironmentLookup &environment)
{
    std::optional<OpenFolder> folder;
    for (const char *name : { "TEMP", "TMP", "APPDATA" }) {
        const char *value = environment(name);
        if (isSet(value)) {
            folder = openTemporaryFolder(value);
            // The first variable that is set decides, even if its folder was refused: with an
            // unusable TEMP and a good TMP, the per-user folder is used and TMP is not tried.
            break;
        }
    }
    if (!folder)
        folder = openPrivateUserFolder(environment);
    if (!folder) {
        // Nowhere safe: every write to the working files fails, and says so.
        return std::make_shared<const capture::WorkingFolder>(-1, cacheFolder(environment) + "/" + kPrivateName);
    }
    // release() keeps the descriptor open beyond this function, where folder would otherwise close
    // it.
    return std::make_shared<const capture::WorkingFolder>(folder->fd.release(), folder->path);
}

std::shared_ptr<const capture::WorkingFolder> openInstanceFolder(const EnvironmentLookup &environment)
{
    std::optional<OpenFolder> folder;
    const char *runtime = environment("XDG_RUNTIME_DIR");
    if (isSet(runtime)) {
        folder = openCheckedPath(absolutePath(runtime), false);
        if (folder && !privateFolder(folder->st))
            folder.reset();
    }
    if (!folder)
        folder = openPrivateUserFolder(environment);
    if (!folder)
        return nullptr;
    return std::make_shared<const capture::WorkingFolder>(folder->fd.release(), folder->path);
}

std::string chooseTemporaryDirectory(const EnvironmentLookup &environment)
{
    // Runs the whole search again, so calling this can create folders.
    return openWorkingFolder(environment)->path();
}

files::WorkingPaths workingPaths(const std::string &programFilePath, const EnvironmentLookup &environment)
{
    files::WorkingPaths paths;
    const std::size_t slash = programFilePath.rfind('/');
    // The trailing slash is kept: "/opt/b/prog" gives "/opt/b/", and a bare "prog" gives "./".
    paths.programDirectory = slash == std::string::npos ? "./" : programFilePath.substr(0, slash + 1);
    paths.folder = openWorkingFolder(environment);
    paths.reportPath = paths.folder->place(files::kReportFileName).shown;
    paths.workingCapturePath = paths.folder->place(files::kWorkingCaptureFileName).shown;
    return paths;
}

capture::FilePlace workingFilesLockPlace(const files::WorkingPaths &paths)
{
    if (paths.folder)
        return paths.folder->place(kLockName);
    // Without an open folder the lock goes beside the working capture: "/t/x" gives
    // "/t/brindle.lock", and a name without a slash gives "./brindle.lock".
    const std::string &capture = paths.workingCapturePath;
    const std::size_t slash = capture.rfind('/');
    return (slash == std::string::npos ? std::string(".") : capture.substr(0, slash)) + "/" + kLockName;
}

EnvironmentLookup processEnvironment()
{
    return [](const char *name) -> const char * { return std::getenv(name); };
}

} // namespace app
