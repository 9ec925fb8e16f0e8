// What the command line asks of a start: `Brindle [--help] [--version] [--] [FILE]`.
#pragma once

#include <string>
#include <vector>

class QCoreApplication;

namespace app {

// --help and --version print on standard output and end the process with 0.
// Called before the window toolkit starts, so they need no display.
void answerHelpOrVersion(int &argc, char **argv);

// An option neither the toolkit nor this program knows is named on standard
// error and ends the process with 1.
void refuseUnknownOptions(const QCoreApplication &application);

// The capture file that arguments (argv as bytes, after the toolkit took its
// own options) name, as an absolute path of the same bytes (a relative one is
// taken from currentFolder, a file: URL as its local path); empty when none.
std::string captureFileArgument(
    const std::vector<std::string> &arguments, const std::string &currentFolder);

} // namespace app
