// Where the working capture file and the report live.
//
// The directory is the first of $TEMP, $TMP and $APPDATA that is set, as
// users of the original program expect. Other local users must not be able
// to plant a file or a link at a predictable path, so when that directory is
// writable by others (as /tmp is), or when none is set, the files go into a
// private per-user directory (mode 0700) that is created and verified here.
#pragma once

#include "files/working_paths.h"

#include <functional>
#include <string>

namespace app {

using EnvironmentLookup = std::function<const char *(const char *)>;

// The private per-user directory for this user's runtime files:
// $XDG_RUNTIME_DIR/brindle, else ~/.cache/brindle. Created when missing.
std::string privateUserDirectory(const EnvironmentLookup &environment);

// The directory holding the two working files.
std::string chooseTemporaryDirectory(const EnvironmentLookup &environment);

// Creates dir (mode 0700) if missing and checks that it is a real directory
// owned by this user and not open to others; false otherwise.
bool ensurePrivateDirectory(const std::string &dir);

files::WorkingPaths workingPaths(const std::string &programFilePath, const EnvironmentLookup &environment);

// The lock file beside the working files (see working_files_lock.h).
std::string workingFilesLockPath(const files::WorkingPaths &paths);

EnvironmentLookup processEnvironment();

} // namespace app
