// follow: a packet's conversation as the Follow Stream window's text view,
// or the bytes one end sent, exactly.
#include "cli_commands.h"
#include "cli_input.h"

#include "streams/direction_writer.h"
#include "streams/stream_index.h"
#include "streams/stream_pager.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace {
constexpr char kUsage[] = "usage: brindle-cli follow FILE N [--raw a|b]";

bool printText(
    const capture::CaptureFile &file, const std::vector<streams::StreamChunk> &chunks, bool tcp)
{
    const auto read = [&file](const streams::StreamChunk &chunk, std::uint64_t offset,
                          std::size_t count, std::uint8_t *out) {
        return streams::readChunkBytes(file, chunk, offset, count, out);
    };
    const streams::StreamPager pager(chunks, read, streams::StreamView::Text, tcp);
    constexpr std::size_t kLinesAtOnce = 4096;
    std::string text;
    for (streams::StreamPlace place; !pager.atEnd(place);) {
        text.clear();
        for (const auto &line : pager.lines(place, kLinesAtOnce)) {
            text += line.text;
            text += '\n';
        }
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            return false;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}
} // namespace

int cliFollow(const CliArguments &args)
{
    std::optional<streams::Direction> raw;
    if (args.size() == 4 && args[2] == "--raw" && (args[3] == "a" || args[3] == "b")) {
        raw = args[3] == "a" ? streams::Direction::AToB : streams::Direction::BToA;
    } else if (args.size() != 2) {
        printCliError(kUsage);
        return kCliFailure;
    }
    const auto target = openCliPacket(args[0], args[1]);
    if (!target)
        return kCliFailure;
    const std::shared_ptr<const capture::CaptureFile> &file = target->file;
    streams::StreamIndex index;
    switch (streams::buildStreamIndex(*file, target->position, index, nullptr)) {
    case streams::FollowResult::NoSuchPacket:
        printNoSuchPacket(args[0], args[1]);
        return kCliFailure;
    case streams::FollowResult::NotTcpOrUdp:
        printCliError("packet " + args[1] + " is neither TCP nor UDP");
        return kCliFailure;
    case streams::FollowResult::Cancelled:
    case streams::FollowResult::Built:
        break;
    }
    std::vector<streams::StreamChunk> chunks;
    const auto found = index.takeNew(0, chunks);
    const bool tcp = found.ends.transport == streams::Transport::Tcp;
    if (!raw) {
        if (printText(*file, chunks, tcp))
            return 0;
        printCliError(std::string("standard output: ") + std::strerror(errno));
        return kCliFailure;
    }
    const auto onHole = [](std::uint64_t length, std::uint64_t offset) {
        const std::string line = "[" + std::to_string(length) + " bytes missing at offset "
            + std::to_string(offset) + "]\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    };
    const auto result = streams::writeDirectionBytes(
        *file, chunks, *raw, streams::descriptorSink(STDOUT_FILENO), onHole);
    if (result.error != 0) {
        printCliError(std::string("standard output: ") + std::strerror(result.error));
        return kCliFailure;
    }
    if (result.unreadable) {
        printCliError(args[0] + ": a packet could not be read again");
        return kCliFailure;
    }
    return 0;
}
