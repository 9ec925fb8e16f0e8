// What a capture on another host runs: the system's ssh with an argument
// list, and on the far side tcpdump writing its capture to standard output.
// ssh joins the words after the host into one command line that the remote
// user's shell parses, so each word of it is quoted for that shell here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

// A capture on another host as the window asks for it.
struct RemoteCaptureRequest
{
    std::string target; // "[user@]host[:port]" as typed
    std::string interface; // the remote interface, passed to tcpdump as plain text
    bool useCaptureFilters = false; // the window's filter expression goes along
};

// Always this ssh, never one found on PATH.
inline constexpr const char *kSshProgram = "/usr/bin/ssh";

// "[user@]host[:port]" as the user typed it. An IPv6 address with a port is
// written in brackets ("[fd00::1]:2222"); without brackets a text with more
// than one ':' is all host.
struct RemoteTarget
{
    std::string user; // empty: ssh's own choice (~/.ssh/config, then the local user)
    std::string host;
    int port = 0; // 0: ssh's own choice
};

// The target, or nullopt with the reason in *problem (a message's sentence):
// empty, beginning with '-', whitespace or control characters, an empty
// user or host, a port that is not 1 to 65535.
std::optional<RemoteTarget> parseRemoteTarget(std::string_view text, std::string *problem);

// word in single quotes for a POSIX shell; each ' inside becomes '\''.
std::string quoteForRemoteShell(std::string_view word);

// The remote command line: tcpdump -i INTERFACE -U -w - [FILTER], every word quoted.
std::string remoteCaptureCommand(std::string_view interface, std::string_view filter);

// ssh's arguments after its name: no questions (BatchMode), no terminal, the
// port and user as options, "--", the host, and the remote command.
std::vector<std::string> sshArguments(
    const RemoteTarget &target, std::string_view interface, std::string_view filter);

} // namespace capture
