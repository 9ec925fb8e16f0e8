/*
 * Writes the ARP lines in display order, which differs from the order in the header: operation
 * first, then the two address spaces, the four addresses and last the two length bytes. Values are
 * read through a reader that starts at the ARP header, and the first one missing returns false
 * with the earlier lines left in place.
 */
#include "decode/parse_arp.h"

#include "decode/address_text.h"
#include "decode/text_format.h"

namespace decode {

namespace {
constexpr std::uint16_t kArpRequest = 1;

// "label" + the address text + "\r\n"; false when the address is cut short.
template<typename AppendAddress>
bool appendAddressLine(std::string &out, const char *label, AppendAddress appendAddress)
{
    // The address is built apart from out, so one that is cut short leaves neither its label nor a
    // partial address behind.
    std::string address;
    if (!appendAddress(address))
        return false;
    out.append(label).append(address).append("\r\n");
    return true;
}
} // namespace

bool appendArpLines(std::string &out, const ByteReader &frame, std::size_t offset)
{
    const ByteReader arp = frame.from(offset);
    out.append("Header Fields:\r\n");

    const auto operation = arp.be16(6);
    if (!operation)
        return false;
    // Any operation other than 1 is shown as Reply, not just 2.
    appendFormat(
        out, "  Operation Type:         %s\r\n", *operation == kArpRequest ? "Request" : "Reply");

    const auto hardwareSpace = arp.be16(0);
    if (!hardwareSpace)
        return false;
    appendFormat(out, "  Hardware Address Space: %d (1=Ethernet)\r\n", int(*hardwareSpace));

    const auto protocolSpace = arp.be16(2);
    if (!protocolSpace)
        return false;
    appendFormat(out, "  Protocol Address Space: 0x%.4X (0x0800=IP)\r\n", unsigned(*protocolSpace));

    if (!appendAddressLine(out, "  Source IP Address:      ", [&](std::string &text) {
            return appendIpv4Text(text, arp, 14);
        }))
        return false;
    // With 26 bytes of ARP captured, this address (bytes 24 to 27) is incomplete and the text ends
    // here; the MAC addresses at 8 and 18 are not shown although they were captured.
    if (!appendAddressLine(out, "  Dest IP Address:        ", [&](std::string &text) {
            return appendIpv4Text(text, arp, 24);
        }))
        return false;
    if (!appendAddressLine(out, "  Source MAC Address:     ", [&](std::string &text) {
            return appendMacColonText(text, arp, 8);
        }))
        return false;
    if (!appendAddressLine(out, "  Dest MAC Address:       ", [&](std::string &text) {
            return appendMacColonText(text, arp, 18);
        }))
        return false;

    const auto protocolLength = arp.u8(5);
    if (!protocolLength)
        return false;
    appendFormat(out, "  IP Address Length:      %d bytes\r\n", int(*protocolLength));

    const auto hardwareLength = arp.u8(4);
    if (!hardwareLength)
        return false;
    appendFormat(out, "  MAC Address Length:     %d bytes\r\n", int(*hardwareLength));
    return true;
}

} // namespace decode
