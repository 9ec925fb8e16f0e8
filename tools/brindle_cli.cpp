// brindle-cli: headless companion of Brindle for scripts, tests and benchmarks.
#include "cli_commands.h"

#include <cstdio>
#include <cstring>

namespace {
struct Command
{
    const char *name;
    int (*run)(const CliArguments &);
};

const Command kCommands[] = {
    { "list", cliList },
    { "hex", cliHex },
    { "parse", cliParse },
    { "find", cliFind },
    { "stats", cliStats },
    { "conversations", cliConversations },
    { "endpoints", cliEndpoints },
    { "verify", cliVerify },
    { "follow", cliFollow },
};

constexpr char kUsage[] = "usage: brindle-cli list FILE [--time=date|first|previous] [EXPRESSION]\n"
                          "       brindle-cli hex FILE N\n"
                          "       brindle-cli parse FILE N\n"
                          "       brindle-cli find FILE TEXT [START]\n"
                          "       brindle-cli stats FILE [EXPRESSION]\n"
                          "       brindle-cli conversations FILE [EXPRESSION]\n"
                          "       brindle-cli endpoints FILE [EXPRESSION]\n"
                          "       brindle-cli verify FILE\n"
                          "       brindle-cli follow FILE N [--raw a|b]\n"
                          "       brindle-cli --help | --version\n"
                          "FILE - reads the capture from standard input.\n"
                          "EXPRESSION: a capture filter expression, as tcpdump takes it (the words\n"
                          "after FILE joined by spaces); only the packets it matches are listed or counted.\n";

// Asked for, the usage is the output; after a wrong call it is the complaint.
int printUsage(std::FILE *stream, int status)
{
    std::fputs(kUsage, stream);
    return std::fflush(stream) == 0 && !std::ferror(stream) ? status : kCliFailure;
}

int printVersion()
{
    std::fputs("brindle-cli " BRINDLE_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kCliFailure;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return printUsage(stderr, kCliFailure);
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)
        return printUsage(stdout, 0);
    if (std::strcmp(argv[1], "--version") == 0)
        return printVersion();
    // File names stay the bytes argv holds, whatever their encoding.
    CliArguments args(argv + 2, argv + argc);
    for (const Command &command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(args);
    }
    return printUsage(stderr, kCliFailure);
}
