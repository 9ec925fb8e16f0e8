// Where the working capture file and the report live.
//
// The folder is the first of $TEMP, $TMP and $APPDATA that is set, as users
// of the original program expect, made absolute once here. It is opened
// once, one step at a time from "/", and every folder on the way is checked:
// owned by root or this user and not writable by others unless sticky (as
// /tmp is), and no link on the way owned by anyone else. The folder itself
// must be this user's and closed to everyone else; when it is not, a private
// subfolder brindle-<uid> inside it is. A folder that fails these checks is
// not used: the private per-user folder ($XDG_RUNTIME_DIR/brindle, else
// ~/.cache/brindle) is. The open folder's descriptor is kept: every working
// file is written relative to it (capture/working_folder.h).
#pragma once

#include "files/working_paths.h"

#include <functional>
#include <memory>
#include <string>

namespace app {

using EnvironmentLookup = std::function<const char *(const char *)>;

// The working folder, open and checked. Its descriptor is -1 when not even
// the private per-user folder could be had: every write there then fails.
std::shared_ptr<const capture::WorkingFolder> openWorkingFolder(const EnvironmentLookup &environment);

// The folder of the single-instance socket: $XDG_RUNTIME_DIR when it is this
// user's and closed to everyone else (checked as the working folder is), else
// the private per-user folder. Null when neither can be had.
std::shared_ptr<const capture::WorkingFolder> openInstanceFolder(const EnvironmentLookup &environment);

// The absolute path of that folder (for tests and messages).
std::string chooseTemporaryDirectory(const EnvironmentLookup &environment);

// path made absolute against the current folder, without trailing slashes.
std::string absolutePath(const std::string &path);

files::WorkingPaths workingPaths(const std::string &programFilePath, const EnvironmentLookup &environment);

// The lock file beside the working files (see working_files_lock.h).
capture::FilePlace workingFilesLockPlace(const files::WorkingPaths &paths);

EnvironmentLookup processEnvironment();

} // namespace app
