// The live rows of a ring capture read its newest file while the capture
// helper writes it.
#pragma once

#include "capture/capture_file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace capture {

// The ring's file number in the folder at folderPath, for reading, when it
// is this user's regular file and not a link; null otherwise.
std::shared_ptr<const CaptureFile> openRingFile(const std::string &folderPath, std::uint64_t number);

} // namespace capture
