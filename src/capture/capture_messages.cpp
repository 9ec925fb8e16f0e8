/*
 * Builds the variable parts of the texts shown to the user: filled message templates, the advice
 * on capture rights and readable disk sizes. The functions keep no state and return new strings,
 * so they can be called in whatever order suits the caller.
 */
#include "capture/capture_messages.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace capture::messages {

std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(format.size() + 64);
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A "%" that is last or has no "s" after it is copied as it stands. Inserted arguments are
        // not scanned again, so a "%s" inside one stays literal.
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next != args.end())
                out.append(*next++);
            ++i;
        } else {
            out.push_back(format[i]);
        }
    }
    return out;
}

namespace {
// A path the shell takes as one word without quotes.
bool shellSafe(const std::string &text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '/' || c == '.' || c == '_' || c == '-' || c == '+'
            || c == ',' || c == ':';
        if (!plain)
            return false;
    }
    return true;
}

std::string shellQuoted(const std::string &text)
{
    if (shellSafe(text))
        return text;
    std::string out = "'";
    // A single quote cannot occur inside single quotes, so it closes them, adds an escaped quote
    // and reopens them: a'b becomes 'a'\''b'.
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
} // namespace

std::string captureRightsAdvice(const std::string &helperPath)
{
    std::string out = "\r\n\r\n";
    out += kCaptureRightsHint;
    out += "\r\n";
    out += kSetcapCommand;
    out += shellQuoted(helperPath);
    return out;
}

std::string diskSizeText(std::uint64_t bytes)
{
    static constexpr const char *kUnits[] = { "KB", "MB", "GB", "TB" };
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    double value = double(bytes) / 1024;
    std::size_t unit = 0;
    // 1572864 bytes start as 1536 KB and become 1.5 MB; the bound on unit leaves larger values in
    // TB.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    // One decimal below ten, where it still says something.
    char text[32];
    if (value < 10 && value != double(std::uint64_t(value)))
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    else
        std::snprintf(text, sizeof text, "%.0f %s", value, kUnits[unit]);
    return text;
}

} // namespace capture::messages
