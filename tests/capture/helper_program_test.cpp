// brindle-capture itself, started as the window starts it, refusing what it
// must not capture with: a descriptor that is not a writable regular file, a
// device libpcap does not list, a filter libpcap does not compile, arguments
// out of range.
#include "capture/helper_process.h"
#include "capture/helper_protocol.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using namespace capture;

namespace {

struct Outcome
{
    std::string reports;
    std::string end;
};

// Runs the helper to its end and returns both what it reported and how it ended.
Outcome runHelper(const helper::HelperArguments &arguments, int output)
{
    HelperProcess process(BRINDLE_CAPTURE_HELPER, arguments, output);
    EXPECT_TRUE(process.started()) << process.startError();
    Outcome outcome;
    char buffer[4096];
    // Reads until the helper's side closes, and only then waits for its end. The other way round,
    // a helper with much to report could block on writing while the test waits for it.
    for (ssize_t n; (n = read(process.reportDescriptor(), buffer, sizeof buffer)) > 0;)
        outcome.reports.append(buffer, std::size_t(n));
    outcome.end = process.waitForEnd();
    return outcome;
}

// Arguments that are in range, so that each case below spoils one thing only.
helper::HelperArguments arguments(const std::string &device, const std::string &filter = {})
{
    helper::HelperArguments out;
    out.device = device;
    out.filter = filter;
    out.snapshotLength = 65536;
    out.bufferBytes = 1 << 20;
    return out;
}

} // namespace

TEST(HelperProgram, RefusesWhatItMustNotCaptureWith)
{
    const testsupport::TempDir dir;
    const std::string path = dir + "/working.cap";
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    // The same file opened a second time, so that only the access mode differs from the descriptor
    // that can be written.
    const int readOnly = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);

    struct Case
    {
        const char *name;
        helper::HelperArguments arguments;
        int output;
        std::string reports;
        std::string end;
    };
    // A refusal with a reason is reported and ends with status 1; arguments out of range end with
    // status 2.
    std::vector<Case> cases = {
        { "a pipe as the file", arguments("lo"), pipeEnds[1], "failed output 22\n", "exit status 1" },
        { "a file open for reading only", arguments("lo"), readOnly, "failed output 22\n",
            "exit status 1" },
        { "a device libpcap does not list", arguments("no-such-dev9"), file, "failed device\n",
            "exit status 1" },
        { "a snapshot length out of range", arguments("lo"), file, "", "exit status 2" },
    };
    // This changes the snapshot row, so it has to come before another row is added.
    cases.back().arguments.snapshotLength = 0;
    // Opening a device needs the capture rights.
    if (geteuid() == 0)
        cases.push_back({ "a filter libpcap does not compile", arguments("lo", "port 70000 and"),
            file, "failed filter-compile", "exit status 1" });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runHelper(c.arguments, c.output);
        // Only the start is compared, so the filter row leaves open what follows "filter-compile".
        EXPECT_EQ(outcome.reports.substr(0, c.reports.size()), c.reports);
        EXPECT_EQ(outcome.end, c.end);
    }
    // The end offset is the file's size, so 0 covers all the runs that were given this file.
    EXPECT_EQ(lseek(file, 0, SEEK_END), 0) << "nothing was written";
    for (const int fd : { file, readOnly, pipeEnds[0], pipeEnds[1] })
        close(fd);
}
