// A working capture file that an earlier run left behind when it ended
// without its exit processing (killed, the session ended, the power went).
// Start-up offers it instead of deleting it.
#pragma once

#include "capture/working_folder.h"

#include <cstdint>
#include <optional>
#include <string>

namespace files {

struct LeftCapture
{
    std::uint64_t packets = 0;
    std::int64_t firstSeconds = 0;
    std::int64_t lastSeconds = 0;
};

// Looks at the file at working: only a regular file of this user's, not a
// link (symbolic or hard), holding a file header this program writes, is
// looked at. A capture helper that still writes it (the window died a
// moment ago) is waited for a little, up to waitMs. A working file without
// records beside a ring's files (a ring capture that ended with the program)
// first takes those files, joined in order. The file is cut back to
// its last whole record. Nothing is offered (nullopt) when any check fails
// or no whole record is left; the caller then removes the file as before.
std::optional<LeftCapture> inspectLeftCapture(const capture::FilePlace &working, int waitMs = 3000);

// "A capture of N packets (FIRST to LAST) was not saved when the program last ended. Keep it?"
std::string recoveryQuestion(const LeftCapture &left);

} // namespace files
