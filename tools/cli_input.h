// The capture a command reads: the named file, or standard input for "-".
#pragma once

#include "capture/capture_file.h"

#include <memory>
#include <string>

inline constexpr char kStandardInputName[] = "-";

// Opens name; on failure prints the reason to stderr and returns null.
// Standard input is copied into a private temporary file, which is removed
// once opened, so a pipe is read by the same code as a file.
std::shared_ptr<const capture::CaptureFile> openCliCapture(const std::string &name);
