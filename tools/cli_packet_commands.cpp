// hex, parse and find: the packet viewer's texts and its byte search, headless.
#include "cli_commands.h"
#include "cli_input.h"

#include "capture/capture_file.h"
#include "capture/packet_position.h"
#include "capture/packet_search.h"
#include "decode/packet_parse.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace {

// hex and parse share everything but the text they print.
int printPacketText(
    const CliArguments &args, const char *usage, std::string decode::PacketTexts::*text)
{
    if (args.size() != 2) {
        printCliError(usage);
        return kCliFailure;
    }
    const auto target = openCliPacket(args[0], args[1]);
    if (!target)
        return kCliFailure;
    decode::PacketRecord packet;
    if (!capture::readPacketAt(*target->file, target->position, packet)) {
        printNoSuchPacket(args[0], args[1]);
        return kCliFailure;
    }
    const std::string output = decode::ParsePacketTexts(packet).*text;
    std::fwrite(output.data(), 1, output.size(), stdout);
    return 0;
}
} // namespace

int cliHex(const CliArguments &args)
{
    return printPacketText(args, "usage: brindle-cli hex FILE N", &decode::PacketTexts::hex);
}

int cliParse(const CliArguments &args)
{
    return printPacketText(args, "usage: brindle-cli parse FILE N", &decode::PacketTexts::parse);
}

int cliFind(const CliArguments &args)
{
    constexpr int kNoMatch = 1;
    if (args.size() < 2 || args.size() > 3) {
        printCliError("usage: brindle-cli find FILE TEXT [START]");
        return kCliFailure;
    }
    if (args[1].empty()) {
        printCliError("the search text is empty");
        return kCliFailure;
    }
    std::uint64_t start = 0;
    if (args.size() == 3) {
        const auto parsed = parsePacketPosition(args[2]);
        if (!parsed) {
            printCliError(args[2] + ": not a packet number");
            return kCliFailure;
        }
        start = *parsed;
    }
    const auto file = openCliCapture(args[0]);
    if (!file)
        return kCliFailure;
    const auto match = capture::FindPacketWithText(*file, args[1], start);
    if (!match)
        return kNoMatch;
    const std::string line = std::to_string(*match) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
}
