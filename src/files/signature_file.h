// The MD5 signature file written beside every capture file the user saves.
#pragma once

#include "files/outcome.h"

#include <string>

namespace files {

// Reads the finished capture file back in 4096-byte blocks and writes the
// 32 lower-case hexadecimal digits of its MD5 digest, with no line end, to
// SignatureFilePath(capturePath). On any failure no signature file is left
// at that path, so a stale or partial one never vouches for the capture.
Outcome CreateSignatureFile(const std::string &capturePath);

} // namespace files
