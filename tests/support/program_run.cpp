#include "support/program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace testsupport {

pid_t startProgram(const std::vector<std::string> &arguments, const ProgramStreams &streams)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.nullInputOutput) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    if (!streams.outputFile.empty())
        posix_spawn_file_actions_addopen(
            &actions, 1, streams.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2,
        streams.errorLog.empty() ? "/dev/null" : streams.errorLog.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = -1;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

bool runProgram(
    const std::vector<std::string> &arguments, const ProgramStreams &streams, std::string *error)
{
    const pid_t child = startProgram(arguments, streams);
    int status = -1;
    // A pid of -1 would make waitpid wait for any child of the test program.
    if (child > 0)
        waitpid(child, &status, 0);
    const bool succeeded = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!succeeded && error->empty()) {
        for (const std::string &argument : arguments)
            *error += argument + ' ';
        *error += "failed";
    }
    return succeeded;
}

} // namespace testsupport
