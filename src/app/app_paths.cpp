#include "app/app_paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {
const char kReportName[] = "pkttmp.html";
const char kWorkingCaptureName[] = "pcapture.cap";
const char kPrivateName[] = "brindle";
const char kLockName[] = "brindle.lock";

bool openToOthers(const struct stat &st)
{
    return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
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

std::string withoutTrailingSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}
} // namespace

bool ensurePrivateDirectory(const std::string &dir)
{
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    // lstat: a link planted in our place is refused, never followed.
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && chmod(dir.c_str(), 0700) != 0)
        return false;
    return true;
}

std::string privateUserDirectory(const EnvironmentLookup &environment)
{
    const char *runtime = environment("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        const std::string dir = withoutTrailingSlash(runtime) + "/" + kPrivateName;
        if (ensurePrivateDirectory(dir))
            return dir;
    }
    const char *cache = environment("XDG_CACHE_HOME");
    std::string cacheDir = cache && *cache ? withoutTrailingSlash(cache) : homeDirectory(environment) + "/.cache";
    mkdir(cacheDir.c_str(), 0700);
    const std::string dir = cacheDir + "/" + kPrivateName;
    ensurePrivateDirectory(dir);
    return dir;
}

std::string chooseTemporaryDirectory(const EnvironmentLookup &environment)
{
    for (const char *name : { "TEMP", "TMP", "APPDATA" }) {
        const char *value = environment(name);
        if (!value || !*value)
            continue;
        const std::string dir = withoutTrailingSlash(value);
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0) {
            // A folder that does not exist yet is made here, private, or not
            // used: whoever made it first could read the capture.
            if (errno == ENOENT && ensurePrivateDirectory(dir))
                return dir;
            break;
        }
        if (!S_ISDIR(st.st_mode))
            return dir; // as given; the file commands report what fails there
        if (!openToOthers(st) && st.st_uid == geteuid())
            return dir;
        // Shared with other users: a private subdirectory of our own inside it.
        const std::string own = dir + "/brindle-" + std::to_string(geteuid());
        if (ensurePrivateDirectory(own))
            return own;
        break;
    }
    return privateUserDirectory(environment);
}

files::WorkingPaths workingPaths(const std::string &programFilePath, const EnvironmentLookup &environment)
{
    files::WorkingPaths paths;
    const std::size_t slash = programFilePath.rfind('/');
    paths.programDirectory = slash == std::string::npos ? "./" : programFilePath.substr(0, slash + 1);
    const std::string dir = chooseTemporaryDirectory(environment);
    paths.reportPath = dir + "/" + kReportName;
    paths.workingCapturePath = dir + "/" + kWorkingCaptureName;
    return paths;
}

std::string workingFilesLockPath(const files::WorkingPaths &paths)
{
    const std::string &capture = paths.workingCapturePath;
    const std::size_t slash = capture.rfind('/');
    return (slash == std::string::npos ? std::string(".") : capture.substr(0, slash)) + "/" + kLockName;
}

EnvironmentLookup processEnvironment()
{
    return [](const char *name) -> const char * { return std::getenv(name); };
}

} // namespace app
