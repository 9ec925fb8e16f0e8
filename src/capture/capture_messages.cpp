#include "capture/capture_messages.h"


namespace capture::messages {

std::string formatMessage(std::string_view format, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(format.size() + 64);
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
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

} // namespace capture::messages
