// The whole-file copy behind Save As and Load.
#pragma once

#include "files/outcome.h"

#include <string>

namespace files {

// Copies the regular file at source to destination, replacing an existing
// destination without asking and creating a missing destination folder.
// Both paths are used whole. The copy is written beside the destination and
// renamed into place, so a failed copy leaves any earlier destination file
// as it was. On failure the one notice names both paths and the cause.
Outcome ShellCopyFile(const std::string &source, const std::string &destination);

} // namespace files
