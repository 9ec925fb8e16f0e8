// What the command line asks of a start: `Brindle [--] [FILE]`.
#pragma once

#include <QStringList>

#include <string>

namespace app {

// The capture file the arguments (after the toolkit took its own options)
// name, as an absolute path in the file system's encoding (a relative one is
// taken from currentFolder, a file: URL as its local path); empty when none.
std::string captureFileArgument(const QStringList &arguments, const std::string &currentFolder);

} // namespace app
