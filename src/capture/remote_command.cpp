/*
 * Turns the typed target into a checked user, host and port, and builds from it the argument list
 * for ssh. parseRemoteTarget() rejects blanks and control characters first, cuts off the user, and
 * leaves the rest to splitHostAndPort(). sshArguments() checks nothing itself, so its target
 * should come from the parser. The remote command travels as a single argument whose words are
 * already quoted for the far shell.
 */
#include "capture/remote_command.h"

#include <charconv>

namespace capture {

namespace {
// Takes unsigned char so that bytes from 0x80 up, as in UTF-8 names, pass; as negative chars they
// would count as blank.
bool isBlankOrControl(unsigned char c)
{
    return c <= 0x20 || c == 0x7f;
}

// "[host]" or "[host]:port" (brackets removed), else host and port split at
// the only ':'. False when the port part is there but not a port.
bool splitHostAndPort(std::string_view text, RemoteTarget &target, std::string *problem)
{
    std::string_view host = text;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            *problem = "the '[' before the host has no ']'";
            return false;
        }
        // For "[fd00::1]:2222" close is 8, so the host is the 7 characters "fd00::1" and rest is
        // ":2222".
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                *problem = "only \":port\" may follow the ']'";
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                *problem = "the port after ':' is missing";
                return false;
            }
        }
    } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos
               && text.find(':', colon + 1) == std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (port.empty()) {
            *problem = "the port after ':' is missing";
            return false;
        }
    }
    if (host.empty()) {
        *problem = "the host is missing";
        return false;
    }
    // The caller's check sees only the start of the whole text; this one catches "me@-v" and
    // "[-v]".
    if (host.front() == '-') {
        *problem = "the host must not begin with '-'";
        return false;
    }
    target.host = std::string(host);
    if (port.empty())
        return true;
    int number = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // from_chars stops at the first non-digit, so "22x" yields 22 with end short of the text;
    // comparing end rejects it.
    if (error != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535) {
        *problem = "the port must be a number from 1 to 65535";
        return false;
    }
    target.port = number;
    return true;
}
} // namespace

// problem must not be null: it is written on each failure and left alone on success.
std::optional<RemoteTarget> parseRemoteTarget(std::string_view text, std::string *problem)
{
    if (text.empty()) {
        *problem = "it is empty";
        return std::nullopt;
    }
    if (text.front() == '-') {
        *problem = "it must not begin with '-'";
        return std::nullopt;
    }
    for (const char c : text) {
        if (isBlankOrControl(static_cast<unsigned char>(c))) {
            *problem = "it must not contain spaces or control characters";
            return std::nullopt;
        }
    }
    RemoteTarget target;
    std::string_view rest = text;
    // The last '@' splits, so "a@b@host" gives user "a@b" and host "host".
    if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) {
        target.user = std::string(text.substr(0, at));
        rest = text.substr(at + 1);
        if (target.user.empty()) {
            *problem = "the user before '@' is missing";
            return std::nullopt;
        }
    }
    if (!splitHostAndPort(rest, target, problem))
        return std::nullopt;
    return target;
}

std::string quoteForRemoteShell(std::string_view word)
{
    std::string quoted = "'";
    for (const char c : word) {
        // A single-quoted string cannot hold a quote, so it is closed, an escaped quote added, and
        // reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::string remoteCaptureCommand(std::string_view interface, std::string_view filter)
{
    std::string command;
    for (const std::string_view word : { std::string_view("tcpdump"), std::string_view("-i"),
             interface, std::string_view("-U"), std::string_view("-w"), std::string_view("-") }) {
        if (!command.empty())
            command += ' ';
        command += quoteForRemoteShell(word);
    }
    // The whole filter is one word, so its spaces and parentheses reach tcpdump untouched by the
    // shell.
    if (!filter.empty())
        command += ' ' + quoteForRemoteShell(filter);
    return command;
}

std::vector<std::string> sshArguments(
    const RemoteTarget &target, std::string_view interface, std::string_view filter)
{
    // Without -T a configured terminal could alter newline bytes in the binary stream.
    std::vector<std::string> arguments { "-o", "BatchMode=yes", "-T" };
    if (target.port != 0) {
        arguments.push_back("-p");
        arguments.push_back(std::to_string(target.port));
    }
    if (!target.user.empty()) {
        arguments.push_back("-l");
        arguments.push_back(target.user);
    }
    arguments.push_back("--");
    arguments.push_back(target.host);
    arguments.push_back(remoteCaptureCommand(interface, filter));
    return arguments;
}

} // namespace capture
