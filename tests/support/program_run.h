// Programs the tests start (ip, ssh-keygen, sshd), found on PATH and started
// with an argument list, never through a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// Where a started program's standard streams go.
struct ProgramStreams
{
    // Input and output from and to /dev/null; otherwise the test program's own.
    bool nullInputOutput = false;
    // Standard error into this file (made afresh); empty: /dev/null.
    std::string errorLog;
    // Standard output into this file (made afresh); empty: as above.
    std::string outputFile;
};

// Starts the program; -1 when it cannot be started.
pid_t startProgram(const std::vector<std::string> &arguments, const ProgramStreams &streams);

// Runs the program to its end: true when it exited with status 0. Otherwise
// "ARGUMENT ARGUMENT ... failed" goes into *error, unless that already says
// what failed first.
bool runProgram(
    const std::vector<std::string> &arguments, const ProgramStreams &streams, std::string *error);

} // namespace testsupport
