// The commands of brindle-cli. Each takes its own arguments (after the
// command word) and returns the process exit status; usage and failures go
// to stderr. FILE "-" is standard input.
#pragma once

#include <string>
#include <vector>

using CliArguments = std::vector<std::string>;

int cliList(const CliArguments &args); // list FILE [--time=date|first|previous]
int cliHex(const CliArguments &args); // hex FILE N
int cliParse(const CliArguments &args); // parse FILE N
int cliFind(const CliArguments &args); // find FILE TEXT [START]
int cliStats(const CliArguments &args); // stats FILE
int cliConversations(const CliArguments &args); // conversations FILE
int cliEndpoints(const CliArguments &args); // endpoints FILE
int cliFollow(const CliArguments &args); // follow FILE N [--raw a|b]
int cliVerify(const CliArguments &args); // verify FILE: OK 0, MISMATCH 1, NO SIGNATURE 3

constexpr int kCliFailure = 2;
