// list: the event list of a capture file, as "Copy All Rows to Clipboard" gives it.
#include "cli_commands.h"
#include "cli_input.h"

#include "capture/capture_file.h"
#include "decode/event_row.h"

#include <cstdio>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view kTimeOption = "--time=";

// The form a --time= word names: the list's own forms, in file order.
std::optional<decode::TimeForm> timeFormOf(std::string_view word)
{
    if (word == "date")
        return decode::TimeForm::DateAndTime;
    if (word == "first")
        return decode::TimeForm::SinceFirst;
    if (word == "previous")
        return decode::TimeForm::SincePrevious;
    return std::nullopt;
}

int listUsage()
{
    std::fputs("usage: brindle-cli list FILE [--time=date|first|previous]\n", stderr);
    return kCliFailure;
}

} // namespace

int cliList(const CliArguments &args)
{
    decode::TimeForm form = decode::TimeForm::DateAndTime;
    const std::string *path = nullptr;
    bool formGiven = false;
    for (const std::string &arg : args) {
        if (std::string_view(arg).starts_with(kTimeOption)) {
            const std::optional<decode::TimeForm> named
                = timeFormOf(std::string_view(arg).substr(kTimeOption.size()));
            if (!named || formGiven)
                return listUsage();
            form = *named;
            formGiven = true;
        } else if (path) {
            return listUsage();
        } else {
            path = &arg;
        }
    }
    if (!path)
        return listUsage();
    auto file = openCliCapture(*path);
    if (!file)
        return kCliFailure;
    constexpr std::size_t kFlushAt = 1 << 20;
    std::string out;
    out.reserve(kFlushAt + 4096);
    decode::appendEventHeaderLine(out);
    std::uint64_t offset = file->firstRecordOffset();
    std::uint64_t position = 0;
    decode::PacketRecord packet;
    capture::SequentialReader reader(*file);
    std::int64_t base = 0; // the first packet's time, or the previous one's
    while (reader.next(offset, packet)) {
        const std::int64_t micros = decode::captureMicros(packet.seconds, packet.micros);
        if (position == 0)
            base = micros;
        const decode::TimeBase time = form == decode::TimeForm::DateAndTime
            ? decode::TimeBase {}
            : decode::TimeBase::since(base);
        decode::appendEventRowLine(out, packet, position++, time);
        if (form == decode::TimeForm::SincePrevious)
            base = micros;
        if (out.size() >= kFlushAt) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : kCliFailure;
}
