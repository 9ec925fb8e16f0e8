// The MD5 signature file written beside every capture file the user saves,
// and its check.
#pragma once

#include "files/outcome.h"

#include <memory>
#include <optional>
#include <string>

namespace capture {
class JobProgress;
}

namespace files {

class CheckedFile;

// A signature written to a new file beside its final name, not yet in place.
struct StagedSignature
{
    std::string path; // the signature file's final path; empty when there is none
    std::shared_ptr<CheckedFile> file; // null when it could not be written
    // An older signature at path no longer vouches for the capture once the
    // capture is replaced: commitSignature removes it when nothing was staged.
    bool removeStale = false;
};

// Reads hashedPath (the finished capture, perhaps still under a temporary
// name) in 4096-byte blocks and writes the 32 lower-case hexadecimal digits
// of its MD5 digest, with no line end, to a new file beside
// SignatureFilePath(capturePath). Cancelled through progress: no notice and
// nothing staged.
Outcome stageSignature(const std::string &capturePath, const std::string &hashedPath, StagedSignature &staged,
                       capture::JobProgress *progress = nullptr);
// Renames the staged signature over its path (over a link or anything else
// there, never writing through it). With nothing staged, removes a stale one.
Outcome commitSignature(StagedSignature &staged);

// Both steps for a capture file already in place. On any failure no signature
// file is left at that path, so a stale or partial one never vouches for the
// capture.
Outcome CreateSignatureFile(const std::string &capturePath);

// The digest a signature file states: its 32 hexadecimal digits in lower
// case, or the file's text when it is not such a digest (it then matches
// nothing). None when there is no regular, readable file at the path.
std::optional<std::string> readSignature(const std::string &signaturePath);

enum class DigestStatus { Done, OpenFailed, ReadFailed, Cancelled };
// The MD5 digest of the file at path as 32 lower-case hexadecimal digits.
DigestStatus md5HexOfFile(const std::string &path, std::string &hex, capture::JobProgress *progress = nullptr);
// The same for the file open at fd, read from its start with positioned
// reads, so the descriptor's own offset is left to other users.
DigestStatus md5HexOfDescriptor(int fd, std::string &hex, capture::JobProgress *progress = nullptr);

} // namespace files
