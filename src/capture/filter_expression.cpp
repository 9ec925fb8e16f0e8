#include "capture/filter_expression.h"

#include "capture/capture_messages.h"
#include "capture/ipv4_address.h"

#include <pcap/pcap.h>

namespace capture {

namespace {
// Each host clause applies to everything before it, and the filter language
// gives "and" and "or" equal precedence, so the earlier part is parenthesised.
void appendHostClause(std::string &expression, std::uint32_t address)
{
    if (!expression.empty())
        expression = '(' + expression + ") and ";
    expression += "host " + ipv4Text(address);
}
} // namespace

std::string buildFilterExpression(const CaptureSettings &settings, std::uint32_t interfaceAddress)
{
    const bool selectedTypesOnly = settings.allowAllPacketTypes == 1;
    const bool tcp = settings.allowTcp == 1;
    const bool udp = settings.allowUdp == 1;
    std::string expression;

    if (settings.filterByPort == 1) {
        const std::string port = std::to_string(settings.filterPortNumber);
        expression = "port " + port;
        if (selectedTypesOnly) {
            if (tcp && udp)
                expression = "tcp port " + port + " or udp port " + port;
            else if (udp)
                expression = "udp port " + port;
            else if (tcp)
                expression = "tcp port " + port;
        }
    } else if (selectedTypesOnly) {
        if (tcp && udp)
            expression = "tcp or udp";
        else if (udp)
            expression = "udp";
        else if (tcp)
            expression = "tcp";
    }

    if (selectedTypesOnly) {
        const std::pair<int, const char *> others[] = {
            { settings.allowIcmp, "icmp" },
            { settings.allowIgmp, "igmp" },
            { settings.allowArp, "arp" },
        };
        for (const auto &[allowed, word] : others) {
            if (allowed != 1)
                continue;
            if (!expression.empty())
                expression += " or ";
            expression += word;
        }
    }

    if (settings.localIpsOnly != 0)
        appendHostClause(expression, interfaceAddress);
    const std::uint32_t filterAddress
        = settings.filterByIpAddress == 1 ? settings.filterIpAddress : 0;
    if (filterAddress != 0)
        appendHostClause(expression, filterAddress);
    // The user's own expression narrows the choices' one: both must match.
    if (!settings.filterExpression.empty())
        expression = expression.empty() ? settings.filterExpression
                                        : '(' + expression + ") and (" + settings.filterExpression + ')';
    return expression;
}

bool applyFilterExpression(pcap_t *handle, const std::string &expression, std::string *message)
{
    if (expression.empty())
        return true;
    bpf_program program {};
    if (pcap_compile(handle, &program, expression.c_str(), 1, 0) < 0) {
        if (message)
            *message = messages::kFilterCompileFailed;
        return false;
    }
    // pcap_setfilter keeps its own copy of the program.
    const bool set = pcap_setfilter(handle, &program) >= 0;
    // The compiled program is freed before the result is looked at, so success and failure both
    // release it.
    pcap_freecode(&program);
    if (!set && message)
        *message = messages::kFilterSetFailed;
    return set;
}

} // namespace capture
