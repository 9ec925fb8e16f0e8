// File name rules of the capture file commands. Every rule looks only at the
// file name, never at a '.' inside a folder name.
#pragma once

#include <optional>
#include <string>

namespace files {

// The text after the last '.' of the file name, as typed; empty when the file
// name has no '.'.
std::string fileNameExtension(const std::string &path);
// True for the extension "cap" in any mix of case.
bool hasCaptureExtension(const std::string &path);
// True for the extensions a capture may have on Linux as well: "cap", "pcap"
// and "pcapng", in any mix of case.
bool hasLoadableCaptureExtension(const std::string &path);

// Save As: a path whose extension is not "cap" loses everything from the
// file name's first '.' and gets ".cap" ("trace.old.txt" -> "trace.cap").
std::string saveAsTargetPath(const std::string &chosenPath);
// Single packet export: ".cap" is added only when the extension is empty.
std::string exportTargetPath(const std::string &chosenPath);
// The capture file's path up to its file name's last '.', then ".md5"; none
// when the file name has no '.'.
std::optional<std::string> SignatureFilePath(const std::string &capturePath);

} // namespace files
