// list: the event list of a capture file, as "Copy All Rows to Clipboard" gives it.
#include "cli_commands.h"
#include "cli_input.h"

#include "capture/capture_file.h"
#include "decode/event_row.h"

#include <cstdio>

int cliList(const CliArguments &args)
{
    if (args.size() != 1) {
        std::fputs("usage: brindle-cli list FILE\n", stderr);
        return kCliFailure;
    }
    auto file = openCliCapture(args[0]);
    if (!file)
        return kCliFailure;
    constexpr std::size_t kFlushAt = 1 << 20;
    std::string out;
    // The extra 4096 bytes leave room for the row that crosses the flush mark, so the buffer does
    // not normally have to grow. clear() keeps the capacity for the next batch.
    out.reserve(kFlushAt + 4096);
    decode::appendEventHeaderLine(out);
    std::uint64_t offset = file->firstRecordOffset();
    std::uint64_t position = 0;
    decode::PacketRecord packet;
    capture::SequentialReader reader(*file);
    // next fills packet and moves offset on to the following record; position counts the rows from
    // 0.
    while (reader.next(offset, packet)) {
        decode::appendEventRowLine(out, packet, position++);
        if (out.size() >= kFlushAt) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    // Writes what is left below the flush mark; for a capture without records that is the header
    // line alone.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kCliFailure;
}
