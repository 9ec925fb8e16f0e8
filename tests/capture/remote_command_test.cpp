#include "capture/filter_expression.h"
#include "capture/remote_capture.h"
#include "capture/remote_command.h"

#include <gtest/gtest.h>

using capture::parseRemoteTarget;
using capture::quoteForRemoteShell;

namespace {

TEST(RemoteCommand, QuotesEveryWordForAPosixShell)
{
    // Inside single quotes a POSIX shell gives no character a special meaning except the quote
    // itself. Each one is therefore written as a closing quote, an escaped quote and an opening
    // quote: it's becomes 'it'\''s'. An empty word needs its pair of quotes, or it would vanish
    // from the command.
    const struct
    {
        const char *word;
        const char *quoted;
    } cases[] = {
        { "", "''" },
        { "eth0", "'eth0'" },
        { "eth0; touch /tmp/x", "'eth0; touch /tmp/x'" },
        { "$(touch X)`id`", "'$(touch X)`id`'" },
        { "it's", "'it'\\''s'" },
        { "''", "''\\'''\\'''" },
        { "a\nb\\c", "'a\nb\\c'" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(quoteForRemoteShell(c.word), c.quoted) << c.word;
}

// The quoted words, read back by a real POSIX shell, are the words again.
TEST(RemoteCommand, TheRemoteShellReadsTheCommandBackAsTheSameWords)
{
    const std::string interface = "x'; touch /tmp/never $(id) `id` \"q\" \\ *";
    // The choices' expression and the user's own, which holds what a shell reads.
    capture::CaptureSettings settings;
    settings.filterByPort = 1;
    settings.filterPortNumber = 80;
    settings.filterExpression = "tcp[tcpflags] & (tcp-syn|tcp-fin) != 0 and not host 10.0.0.1' $(id) *";
    const std::string filter = capture::buildFilterExpression(settings, 0xFFFFFFFFu);
    EXPECT_EQ(filter, "(port 80) and (" + settings.filterExpression + ")");
    const std::string line = "set -- " + capture::remoteCaptureCommand(interface, filter)
        + "; for w; do printf '%s\\n' \"$w\"; done";
    const std::string script = "/bin/sh -c " + quoteForRemoteShell(line);
    FILE *shell = popen(script.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string out;
    char buffer[256];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, shell))
        out.append(buffer, n);
    EXPECT_EQ(pclose(shell), 0);
    EXPECT_EQ(out, "tcpdump\n-i\n" + interface + "\n-U\n-w\n-\n" + filter + "\n");
}

TEST(RemoteCommand, TargetTextsTakenAndRefused)
{
    // Port 0 means none was given. The last '@' separates user and host, so a@b@host has the user
    // a@b. A host with several colons and no brackets is taken whole as an IPv6 address, so a port
    // after one needs the bracketed form.
    const struct
    {
        const char *text;
        const char *user;
        const char *host;
        int port;
    } taken[] = {
        { "server", "", "server", 0 },
        { "ana@server.example:2222", "ana", "server.example", 2222 },
        { "a@b@host", "a@b", "host", 0 },
        { "10.0.0.1:22", "", "10.0.0.1", 22 },
        { "fd00::1", "", "fd00::1", 0 },
        { "root@[fd00::1]:65535", "root", "fd00::1", 65535 },
        { "[fd00::1]", "", "fd00::1", 0 },
    };
    for (const auto &c : taken) {
        std::string problem;
        const auto target = parseRemoteTarget(c.text, &problem);
        ASSERT_TRUE(target) << c.text << ": " << problem;
        EXPECT_EQ(target->user, c.user) << c.text;
        EXPECT_EQ(target->host, c.host) << c.text;
        EXPECT_EQ(target->port, c.port) << c.text;
    }
    // A leading '-' is refused both at the start of the text and after the '@', since ssh could
    // take such a host for an option. Port 0 is refused as input, which leaves it free to mean
    // "not given".
    const struct
    {
        const char *text;
        const char *problem;
    } refused[] = {
        { "", "it is empty" },
        { "-oProxyCommand=touch", "it must not begin with '-'" },
        { "host name", "it must not contain spaces or control characters" },
        { "host\tx", "it must not contain spaces or control characters" },
        { "host\n", "it must not contain spaces or control characters" },
        { "host\x7f", "it must not contain spaces or control characters" },
        { "$(touch X)", "it must not contain spaces or control characters" },
        { "@host", "the user before '@' is missing" },
        { "user@-oProxyCommand=x", "the host must not begin with '-'" },
        { "user@", "the host is missing" },
        { ":22", "the host is missing" },
        { "host:", "the port after ':' is missing" },
        { "host:0", "the port must be a number from 1 to 65535" },
        { "host:65536", "the port must be a number from 1 to 65535" },
        { "host:22x", "the port must be a number from 1 to 65535" },
        { "[fd00::1", "the '[' before the host has no ']'" },
        { "[fd00::1]x", "only \":port\" may follow the ']'" },
    };
    for (const auto &c : refused) {
        std::string problem;
        EXPECT_FALSE(parseRemoteTarget(c.text, &problem)) << c.text;
        EXPECT_EQ(problem, c.problem) << c.text;
    }
}

TEST(RemoteCommand, SshGetsOptionsThenTheHostAfterDashDashThenOneCommandLine)
{
    std::string problem;
    const auto target = parseRemoteTarget("ana@server:2222", &problem);
    ASSERT_TRUE(target);
    // The "--" ends the options, so what follows can only be the host and the command. The command
    // is one argument because ssh hands it to the remote shell as a single line, and the quotes
    // inside keep its words apart there. BatchMode keeps ssh from asking for a password.
    EXPECT_EQ(capture::sshArguments(*target, "eth0", "port 80"),
        (std::vector<std::string> { "-o", "BatchMode=yes", "-T", "-p", "2222", "-l", "ana", "--",
            "server", "'tcpdump' '-i' 'eth0' '-U' '-w' '-' 'port 80'" }));
    const auto plain = parseRemoteTarget("server", &problem);
    ASSERT_TRUE(plain);
    // Without a port and a user, -p and -l are left out entirely. An empty filter adds no word to
    // the command, not even an empty one.
    EXPECT_EQ(capture::sshArguments(*plain, "eth0", ""),
        (std::vector<std::string> {
            "-o", "BatchMode=yes", "-T", "--", "server", "'tcpdump' '-i' 'eth0' '-U' '-w' '-'" }));
}

TEST(RemoteCommand, ErrorOutputIsShownAsPlainLinesOfText)
{
    EXPECT_EQ(capture::remoteErrorText("Host key verification failed.\r\n", false),
        "Host key verification failed.");
    // Line ends at the close of the text are dropped and those inside become "\r\n". The true flag
    // puts "..." in front.
    EXPECT_EQ(capture::remoteErrorText("a\nb\n\n", true), "...a\r\nb");
    // Control bytes and broken UTF-8 become '?'; whole UTF-8 stays.
    EXPECT_EQ(capture::remoteErrorText("\x1b[31mred\x07 caf\xc3\xa9 \xc3 \xff", false),
        "?[31mred? caf\xc3\xa9 ? ?");
}

} // namespace
