#include "capture/filter_expression.h"
#include "capture/ipv4_address.h"

#include <gtest/gtest.h>

#include <pcap/pcap.h>

#include <functional>

using capture::CaptureSettings;

namespace {

constexpr std::uint32_t kInterface = 0xC0A8010A; // 192.168.1.10

struct ExpressionCase
{
    const char *name;
    std::function<void(CaptureSettings &)> change;
    // In the same form as the filter address, with the first octet in the top byte.
    std::uint32_t interfaceAddress;
    const char *expected;
};

CaptureSettings settingsWith(const std::function<void(CaptureSettings &)> &change)
{
    CaptureSettings settings;
    settings.filterIpAddress = capture::ipv4FromText("172.16.0.1"); // ignored while off
    change(settings);
    return settings;
}

// Type flags count only in mode 1, so the mode is set along with them. All five are overwritten,
// whatever they were before.
void onlyTypes(CaptureSettings &s, bool tcp, bool udp, bool icmp, bool igmp, bool arp)
{
    s.allowAllPacketTypes = 1;
    s.allowTcp = tcp;
    s.allowUdp = udp;
    s.allowIcmp = icmp;
    s.allowIgmp = igmp;
    s.allowArp = arp;
}

const ExpressionCase kCases[] = {
    { "all defaults", [](CaptureSettings &) {}, kInterface, "" },
    { "port 80",
        [](CaptureSettings &s) {
            s.filterByPort = 1;
            s.filterPortNumber = 80;
        },
        kInterface, "port 80" },
    { "port 53 with all five types",
        [](CaptureSettings &s) {
            s.filterByPort = 1;
            s.filterPortNumber = 53;
            onlyTypes(s, true, true, true, true, true);
        },
        kInterface, "tcp port 53 or udp port 53 or icmp or igmp or arp" },
    { "tcp icmp arp", [](CaptureSettings &s) { onlyTypes(s, true, false, true, false, true); },
        kInterface, "tcp or icmp or arp" },
    { "port 443 tcp, both hosts",
        [](CaptureSettings &s) {
            s.filterByPort = 1;
            s.filterPortNumber = 443;
            onlyTypes(s, true, false, false, false, false);
            s.localIpsOnly = 1;
            s.filterByIpAddress = 1;
            s.filterIpAddress = capture::ipv4FromText("10.0.0.5");
        },
        kInterface, "((tcp port 443) and host 192.168.1.10) and host 10.0.0.5" },
    { "only LocalIPsOnly", [](CaptureSettings &s) { s.localIpsOnly = 1; }, kInterface,
        "host 192.168.1.10" },
    { "mode 1, no types",
        [](CaptureSettings &s) { onlyTypes(s, false, false, false, false, false); }, kInterface,
        "" },
    { "port 8080 with only ICMP",
        [](CaptureSettings &s) {
            s.filterByPort = 1;
            s.filterPortNumber = 8080;
            onlyTypes(s, false, false, true, false, false);
        },
        kInterface, "port 8080 or icmp" },
    // Edge cases beyond the worked examples.
    { "mode 0 ignores the type boxes",
        [](CaptureSettings &s) {
            s.allowAllPacketTypes = 0;
            s.allowTcp = 0;
            s.allowArp = 1;
        },
        kInterface, "" },
    { "radio -1 counts as all types",
        [](CaptureSettings &s) {
            s.allowAllPacketTypes = -1;
            s.filterByPort = 1;
            s.filterPortNumber = 25;
        },
        kInterface, "port 25" },
    { "port 5000 only UDP",
        [](CaptureSettings &s) {
            s.filterByPort = 1;
            s.filterPortNumber = 5000;
            onlyTypes(s, false, true, false, false, false);
        },
        kInterface, "udp port 5000" },
    { "udp and igmp without port",
        [](CaptureSettings &s) { onlyTypes(s, false, true, false, true, false); }, kInterface,
        "udp or igmp" },
    { "address filter 0.0.0.0 adds nothing",
        [](CaptureSettings &s) {
            s.filterByIpAddress = 1;
            s.filterIpAddress = 0;
        },
        kInterface, "" },
    { "address filter box off keeps its address out",
        [](CaptureSettings &s) { s.filterIpAddress = capture::ipv4FromText("10.0.0.5"); },
        kInterface, "" },
    { "interface without IPv4", [](CaptureSettings &s) { s.localIpsOnly = 1; },
        capture::ipv4FromText(""), "host 255.255.255.255" },
    { "both hosts alone",
        [](CaptureSettings &s) {
            s.localIpsOnly = 1;
            s.filterByIpAddress = 1;
            s.filterIpAddress = capture::ipv4FromText("10.0.0.5");
        },
        kInterface, "(host 192.168.1.10) and host 10.0.0.5" },
    { "longest expression",
        [](CaptureSettings &s) {
            s.filterByPort = 1;
            s.filterPortNumber = 65535;
            onlyTypes(s, true, true, true, true, true);
            s.localIpsOnly = 1;
            s.filterByIpAddress = 1;
            s.filterIpAddress = 0xFFFFFFFF;
        },
        0xFFFFFFFF,
        "((tcp port 65535 or udp port 65535 or icmp or igmp or arp) and host 255.255.255.255) "
        "and host 255.255.255.255" },
    // The user's own expression: both must match.
    { "own expression alone", [](CaptureSettings &s) { s.filterExpression = "not arp"; }, kInterface,
        "not arp" },
    { "own expression after the choices",
        [](CaptureSettings &s) {
            onlyTypes(s, true, true, false, false, false);
            s.localIpsOnly = 1;
            s.filterExpression = "port 80 or port 443";
        },
        kInterface, "((tcp or udp) and host 192.168.1.10) and (port 80 or port 443)" },
};

TEST(FilterExpression, BuildsTheExpressionForEachSetting)
{
    for (const ExpressionCase &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            capture::buildFilterExpression(settingsWith(c.change), c.interfaceAddress), c.expected);
    }
}

// Every expression the builder makes must be one libpcap accepts.
TEST(FilterExpression, EveryBuiltExpressionCompilesAndBadOnesReport)
{
    // A dead handle compiles filters for Ethernet without opening a device, so the test needs no
    // capture rights.
    pcap_t *dead = pcap_open_dead(DLT_EN10MB, 65536);
    ASSERT_NE(dead, nullptr);
    for (const ExpressionCase &c : kCases) {
        SCOPED_TRACE(c.name);
        // Zeroed, so that pcap_freecode finds nothing to free if compiling fails.
        bpf_program program {};
        const std::string expression
            = capture::buildFilterExpression(settingsWith(c.change), c.interfaceAddress);
        // An empty text means no filter, so there is nothing to compile.
        if (expression.empty())
            continue;
        EXPECT_EQ(pcap_compile(dead, &program, expression.c_str(), 1, 0), 0) << expression;
        pcap_freecode(&program);
    }
    std::string message;
    // The empty text counts as success and leaves the message empty.
    EXPECT_TRUE(capture::applyFilterExpression(dead, "", &message));
    EXPECT_TRUE(message.empty());
    // Wrong twice over: the port is above 65535 and the "and" has nothing after it. The message is
    // a fixed text, not libpcap's own.
    EXPECT_FALSE(capture::applyFilterExpression(dead, "port 70000 and", &message));
    EXPECT_EQ(message, "Error: problem compiling filter.\r\nPlease exit and restart Quillmark.");
    pcap_close(dead);
}

} // namespace
