// stats: the figures of the capture statistics window, as tab-separated lines.
#include "cli_commands.h"
#include "cli_input.h"

#include "files/capture_statistics.h"

#include <cstdio>

int cliStats(const CliArguments &args)
{
    if (args.size() != 1) {
        std::fputs("usage: brindle-cli stats FILE\n", stderr);
        return kCliFailure;
    }
    const auto file = openCliCapture(args[0]);
    if (!file)
        return kCliFailure;
    const auto stats = files::computeFileStatistics(*file);
    const std::string text = files::statisticsText(*stats); // nothing cancels here
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kCliFailure;
}
