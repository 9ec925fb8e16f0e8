// Runs brindle-cli with an argument list (the bytes as given, no shell) and
// collects its exit status and both output streams.
#pragma once

#include "support/pcap_builder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char **environ;

namespace testsupport {

struct CliRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// outputPath: where standard output goes instead of the collected file (say /dev/full).
inline CliRun runCli(
    const std::vector<std::string> &args, const std::string &outputPath = std::string())
{
    static const TempDir dir;
    const std::string outPath = outputPath.empty() ? dir + "/stdout" : outputPath;
    const std::string errPath = dir + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(
        &actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char *> argv { const_cast<char *>(BRINDLE_CLI) };
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    CliRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, BRINDLE_CLI, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid)
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (outputPath.empty()) {
        const Bytes out = readFile(outPath);
        run.out.assign(out.begin(), out.end());
    }
    const Bytes err = readFile(errPath);
    run.err.assign(err.begin(), err.end());
    return run;
}

} // namespace testsupport
