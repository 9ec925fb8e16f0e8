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

// A new command needs a row here and its own line in usage(), whose text is written by hand and
// not built from this table.
const Command kCommands[] = {
    { "list", cliList },
    { "hex", cliHex },
    { "parse", cliParse },
    { "find", cliFind },
    { "stats", cliStats },
    { "verify", cliVerify },
};

int usage()
{
    std::fputs("usage: brindle-cli list FILE\n"
               "       brindle-cli hex FILE N\n"
               "       brindle-cli parse FILE N\n"
               "       brindle-cli find FILE TEXT [START]\n"
               "       brindle-cli stats FILE\n"
               "       brindle-cli verify FILE\n"
               "FILE - reads the capture from standard input.\n",
               stderr);
    return kCliFailure;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    // Relies on the argc check above: with argc 1, argv + 2 would lie beyond argv + argc. "hex
    // a.cap 5" gives args of a.cap and 5; a bare command word gives an empty vector, which the
    // command itself turns down.
    CliArguments args(argv + 2, argv + argc);
    for (const Command &command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(args);
    }
    return usage();
}
