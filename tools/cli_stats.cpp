// stats: the figures of the capture statistics window, as tab-separated
// lines; with an expression, of the packets it matches only.
#include "cli_commands.h"
#include "cli_input.h"

#include "files/capture_statistics.h"

#include <cstdio>

namespace {
// The offsets of the records program matches, in file order.
std::vector<std::uint64_t> matchingOffsets(
    const capture::CaptureFile &file, const capture::FilterProgram &program)
{
    const capture::FilterProgram::Matcher matcher(program);
    std::vector<std::uint64_t> offsets;
    capture::SequentialReader reader(file);
    decode::PacketRecord packet;
    for (std::uint64_t offset = file.firstRecordOffset(), at = offset; reader.next(offset, packet);
         at = offset) {
        if (matcher.matches(packet))
            offsets.push_back(at);
    }
    return offsets;
}
} // namespace

int cliStats(const CliArguments &args)
{
    if (args.empty()) {
        std::fputs("usage: brindle-cli stats FILE [EXPRESSION]\n", stderr);
        return kCliFailure;
    }
    const auto file = openCliCapture(args[0]);
    if (!file)
        return kCliFailure;
    std::shared_ptr<const capture::FilterProgram> program;
    if (!compileCliExpression({ args.begin() + 1, args.end() }, *file, program))
        return kCliFailure;
    std::optional<files::CaptureStatistics> stats;
    if (program) {
        const std::vector<std::uint64_t> offsets = matchingOffsets(*file, *program);
        stats = files::computeCaptureStatistics(*file, offsets);
    } else {
        stats = files::computeFileStatistics(*file);
    }
    const std::string text = files::statisticsText(*stats); // nothing cancels here
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kCliFailure;
}
