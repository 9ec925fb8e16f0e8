#include "conversations/conversation_expression.h"

#include "decode/address_text.h"

#include <algorithm>
#include <cstdio>

namespace conversations {

namespace {

std::string hostText(std::uint8_t family, const std::uint8_t *address)
{
    return family == kFamilyIpv4 ? decode::Ipv4Text(address) : decode::Ipv6Text(address);
}

// libpcap spells Ethernet addresses with colons; an address of zeros is
// one the link header did not carry.
std::string etherText(const std::uint8_t *address)
{
    if (std::all_of(address, address + 6, [](std::uint8_t b) { return b == 0; }))
        return {};
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", address[0], address[1],
        address[2], address[3], address[4], address[5]);
    return text;
}

std::string ipExpression(const Conversation &c)
{
    const FlowKey &key = c.key;
    std::string out;
    const bool ported = key.ported();
    if (ported)
        out = key.flowClass == FlowClass::Tcp ? "tcp" : "udp";
    else
        out = std::string(key.family == kFamilyIpv4 ? "ip" : "ip6") + " proto "
            + std::to_string(key.protocol);
    for (const bool a : { true, false }) {
        out += " and host " + hostText(key.family, c.address(a));
        if (ported)
            out += " and port " + std::to_string(c.port(a));
    }
    return out;
}

std::string linkExpression(const Conversation &c, bool ethernet)
{
    std::string out;
    const auto kind = LinkKind(c.key.protocol);
    if (kind == LinkKind::Arp)
        out = "arp";
    else if (kind == LinkKind::Other && c.key.portLow >= 0x0600)
        out = "ether proto " + std::to_string(c.key.portLow);
    if (!ethernet)
        return out; // other link headers' addresses are not Ethernet's to libpcap
    for (const bool a : { true, false }) {
        const std::string host = etherText(c.address(a));
        if (host.empty())
            continue;
        out += (out.empty() ? "" : " and ") + std::string("ether host ") + host;
    }
    return out;
}

} // namespace

std::string conversationExpression(const Conversation &c, const ExpressionContext &context)
{
    const std::string inner = c.key.flowClass == FlowClass::Link
        ? linkExpression(c, context.ethernet)
        : ipExpression(c);
    return context.tagged && !inner.empty() ? "vlan and " + inner : inner;
}

} // namespace conversations
