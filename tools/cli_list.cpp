// list: the event list of a capture file, as "Copy All Rows to Clipboard"
// gives it; with an expression, only the rows of the packets it matches.
#include "cli_commands.h"
#include "cli_input.h"

#include "capture/capture_file.h"
#include "decode/event_row.h"

#include <cstdio>
#include <optional>

int cliList(const CliArguments &args)
{
    if (args.empty()) {
        std::fputs("usage: brindle-cli list FILE [EXPRESSION]\n", stderr);
        return kCliFailure;
    }
    auto file = openCliCapture(args[0]);
    if (!file)
        return kCliFailure;
    std::shared_ptr<const capture::FilterProgram> program;
    if (!compileCliExpression({ args.begin() + 1, args.end() }, *file, program))
        return kCliFailure;
    std::optional<capture::FilterProgram::Matcher> matcher;
    if (program)
        matcher.emplace(*program);
    constexpr std::size_t kFlushAt = 1 << 20;
    std::string out;
    out.reserve(kFlushAt + 4096);
    decode::appendEventHeaderLine(out);
    std::uint64_t offset = file->firstRecordOffset();
    std::uint64_t position = 0;
    decode::PacketRecord packet;
    capture::SequentialReader reader(*file);
    while (reader.next(offset, packet)) {
        // A row keeps its packet's number in the file.
        const std::uint64_t number = position++;
        if (matcher && !matcher->matches(packet))
            continue;
        decode::appendEventRowLine(out, packet, number);
        if (out.size() >= kFlushAt) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kCliFailure;
}
