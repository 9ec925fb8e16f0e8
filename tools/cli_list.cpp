// list: the event list of a capture file, as "Copy All Rows to Clipboard"
// gives it; with an expression, only the rows of the packets it matches.
#include "cli_commands.h"
#include "cli_input.h"

#include "capture/capture_file.h"
#include "decode/event_row.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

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
    std::fputs("usage: brindle-cli list FILE [--time=date|first|previous] [EXPRESSION]\n", stderr);
    return kCliFailure;
}

} // namespace

int cliList(const CliArguments &args)
{
    decode::TimeForm form = decode::TimeForm::DateAndTime;
    const std::string *path = nullptr;
    std::vector<std::string> expressionWords;
    bool formGiven = false;
    for (const std::string &arg : args) {
        if (std::string_view(arg).starts_with(kTimeOption)) {
            const std::optional<decode::TimeForm> named
                = timeFormOf(std::string_view(arg).substr(kTimeOption.size()));
            if (!named || formGiven)
                return listUsage();
            form = *named;
            formGiven = true;
        } else if (std::string_view(arg).starts_with("--")) {
            return listUsage(); // no expression begins so; an option misspelt
        } else if (!path) {
            path = &arg;
        } else {
            expressionWords.push_back(arg);
        }
    }
    if (!path)
        return listUsage();
    auto file = openCliCapture(*path);
    if (!file)
        return kCliFailure;
    std::shared_ptr<const capture::FilterProgram> program;
    if (!compileCliExpression(expressionWords, *file, program))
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
    // Since first: the file's first packet. Since previous: the row printed
    // above, as in the window's filtered list (the first row shows 0).
    std::optional<std::int64_t> firstMicros;
    std::optional<std::int64_t> previousMicros;
    while (reader.next(offset, packet)) {
        const std::int64_t micros = decode::captureMicros(packet.seconds, packet.micros);
        if (!firstMicros)
            firstMicros = micros;
        // A row keeps its packet's number in the file.
        const std::uint64_t number = position++;
        if (matcher && !matcher->matches(packet))
            continue;
        decode::TimeBase time {};
        if (form == decode::TimeForm::SinceFirst)
            time = decode::TimeBase::since(*firstMicros);
        else if (form == decode::TimeForm::SincePrevious)
            time = decode::TimeBase::since(previousMicros.value_or(micros));
        previousMicros = micros;
        decode::appendEventRowLine(out, packet, number, time);
        if (out.size() >= kFlushAt) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : kCliFailure;
}
