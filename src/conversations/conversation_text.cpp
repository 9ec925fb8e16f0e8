#include "conversations/conversation_text.h"

#include "decode/address_text.h"
#include "decode/name_tables.h"
#include "decode/text_append.h"
#include "decode/time_text.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace conversations {

const char *const kConversationHeaders[ConversationColumnCount] = {
    "Protocol",
    "Address A",
    "Port A",
    "Address B",
    "Port B",
    "Packets",
    "Bytes",
    "Packets A to B",
    "Bytes A to B",
    "Packets B to A",
    "Bytes B to A",
    "Start",
    "Duration (s)",
    "Bits/s A to B",
    "Bits/s B to A",
    "State",
    "Application",
};

const char *const kEndpointHeaders[EndpointColumnCount] = {
    "Address",
    "Packets",
    "Bytes",
    "Packets sent",
    "Bytes sent",
    "Packets received",
    "Bytes received",
    "Conversations",
    "First",
    "Last",
};

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;

void appendAddress(std::string &out, std::uint8_t family, const std::uint8_t *address)
{
    if (family == kFamilyIpv4)
        out += decode::Ipv4Text(address);
    else if (family == kFamilyIpv6)
        out += decode::Ipv6Text(address);
    else
        decode::appendMacDashText(out, decode::ByteReader(address, 6), 0);
}

void appendProtocol(std::string &out, const FlowKey &key)
{
    switch (key.flowClass) {
    case FlowClass::Tcp:
        out += "TCP";
        return;
    case FlowClass::Udp:
        out += "UDP";
        return;
    case FlowClass::OtherIp:
        if (const char *name = decode::IpProtocolName(key.protocol)) {
            out += name;
        } else {
            out += "IP protocol ";
            decode::appendUnsigned(out, key.protocol);
        }
        return;
    case FlowClass::Link:
        break;
    }
    switch (LinkKind(key.protocol)) {
    case LinkKind::Arp:
        out += "ARP";
        break;
    case LinkKind::Stp:
        out += "STP";
        break;
    case LinkKind::HpSwitch:
        out += "HP LLC";
        break;
    case LinkKind::Other: {
        static const char kHex[] = "0123456789ABCDEF";
        out += "unknown (0x";
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(kHex[(key.portLow >> shift) & 0xF]);
        out.push_back(')');
        break;
    }
    }
}

void appendTime(std::string &out, std::int64_t micros)
{
    std::int64_t seconds = micros / kMicrosPerSecond;
    std::int64_t rest = micros % kMicrosPerSecond;
    if (rest < 0)
        --seconds, rest += kMicrosPerSecond;
    decode::appendPacketTimeWithMicros(out, seconds, std::uint32_t(rest));
}

std::int64_t durationMicros(const Conversation &c)
{
    return c.lastMicros - c.firstMicros;
}

// Bits a second over the conversation's duration; none for a conversation of one instant.
std::int64_t bitRate(std::uint64_t bytes, std::int64_t micros)
{
    if (micros <= 0)
        return -1;
    return std::int64_t((double(bytes) * 8.0 * double(kMicrosPerSecond)) / double(micros) + 0.5);
}

const char *stateText(TcpState state)
{
    switch (state) {
    case TcpState::Syn:
        return "SYN";
    case TcpState::Established:
        return "established";
    case TcpState::Closed:
        return "closed";
    case TcpState::Reset:
        return "reset";
    case TcpState::NoHandshake:
        return "no handshake seen";
    case TcpState::None:
        break;
    }
    return "";
}

int compareAddresses(
    std::uint8_t familyX, const std::uint8_t *x, std::uint8_t familyY, const std::uint8_t *y)
{
    // IPv4 before IPv6, MAC addresses last.
    const auto rank = [](std::uint8_t family) { return family == kFamilyMac ? 7 : int(family); };
    if (rank(familyX) != rank(familyY))
        return rank(familyX) < rank(familyY) ? -1 : 1;
    return std::memcmp(x, y, 16);
}

template<typename T> int compareValues(const T &x, const T &y)
{
    return x < y ? -1 : y < x ? 1 : 0;
}

int compareText(const std::string &x, const std::string &y)
{
    return x.compare(y);
}

int compareConversationColumn(const Conversation &x, const Conversation &y, int column)
{
    const auto port
        = [](const Conversation &c, bool a) { return c.key.ported() ? int(c.port(a)) : -1; };
    switch (column) {
    case ColumnProtocol:
    case ColumnState: {
        std::string tx, ty;
        appendConversationCell(tx, x, column);
        appendConversationCell(ty, y, column);
        return compareText(tx, ty);
    }
    case ColumnAddressA:
    case ColumnAddressB: {
        const bool a = column == ColumnAddressA;
        return compareAddresses(x.key.family, x.address(a), y.key.family, y.address(a));
    }
    case ColumnPortA:
    case ColumnPortB:
        return compareValues(port(x, column == ColumnPortA), port(y, column == ColumnPortA));
    case ColumnPackets:
        return compareValues(x.totalPackets(), y.totalPackets());
    case ColumnBytes:
        return compareValues(x.totalBytes(), y.totalBytes());
    case ColumnPacketsAToB:
        return compareValues(x.packets[0], y.packets[0]);
    case ColumnBytesAToB:
        return compareValues(x.bytes[0], y.bytes[0]);
    case ColumnPacketsBToA:
        return compareValues(x.packets[1], y.packets[1]);
    case ColumnBytesBToA:
        return compareValues(x.bytes[1], y.bytes[1]);
    case ColumnStart:
        return compareValues(x.firstMicros, y.firstMicros);
    case ColumnDuration:
        return compareValues(durationMicros(x), durationMicros(y));
    case ColumnBitsAToB:
        return compareValues(
            bitRate(x.bytes[0], durationMicros(x)), bitRate(y.bytes[0], durationMicros(y)));
    case ColumnBitsBToA:
        return compareValues(
            bitRate(x.bytes[1], durationMicros(x)), bitRate(y.bytes[1], durationMicros(y)));
    case ColumnApplication:
        return compareText(x.applicationText(), y.applicationText());
    default:
        return 0;
    }
}

int compareEndpointColumn(const Endpoint &x, const Endpoint &y, int column)
{
    switch (column) {
    case ColumnAddress:
        return compareAddresses(x.family, x.address, y.family, y.address);
    case ColumnEndpointPackets:
        return compareValues(x.packets, y.packets);
    case ColumnEndpointBytes:
        return compareValues(x.bytes, y.bytes);
    case ColumnPacketsSent:
        return compareValues(x.packetsSent, y.packetsSent);
    case ColumnBytesSent:
        return compareValues(x.bytesSent, y.bytesSent);
    case ColumnPacketsReceived:
        return compareValues(x.packetsReceived, y.packetsReceived);
    case ColumnBytesReceived:
        return compareValues(x.bytesReceived, y.bytesReceived);
    case ColumnConversations:
        return compareValues(x.conversations, y.conversations);
    case ColumnFirst:
        return compareValues(x.firstMicros, y.firstMicros);
    case ColumnLast:
        return compareValues(x.lastMicros, y.lastMicros);
    default:
        return 0;
    }
}

template<typename Row, typename Compare>
std::vector<std::uint32_t> sortedBy(const std::vector<Row> &rows, bool ascending, Compare compare)
{
    std::vector<std::uint32_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0u);
    // The rows are in first-seen order, so the index breaks ties, whichever way the column goes.
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        const int c = compare(rows[x], rows[y]);
        if (c != 0)
            return ascending ? c < 0 : c > 0;
        return x < y;
    });
    return order;
}

template<typename Row, typename Append>
std::string tableText(const std::vector<Row> &rows, const std::vector<std::uint32_t> *order,
    const char *const *headers, int columns, Append append)
{
    std::string out;
    for (int c = 0; c < columns; ++c) {
        out += headers[c];
        out.push_back('\t');
    }
    out += "\r\n";
    const std::size_t count = order ? order->size() : rows.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Row &row = rows[order ? (*order)[i] : i];
        for (int c = 0; c < columns; ++c) {
            append(out, row, c);
            out.push_back('\t');
        }
        out += "\r\n";
    }
    return out;
}

} // namespace

void appendConversationCell(std::string &out, const Conversation &c, int column)
{
    switch (column) {
    case ColumnProtocol:
        appendProtocol(out, c.key);
        break;
    case ColumnAddressA:
    case ColumnAddressB:
        appendAddress(out, c.key.family, c.address(column == ColumnAddressA));
        break;
    case ColumnPortA:
    case ColumnPortB:
        if (c.key.ported())
            decode::appendUnsigned(out, c.port(column == ColumnPortA));
        break;
    case ColumnPackets:
        decode::appendUnsigned(out, c.totalPackets());
        break;
    case ColumnBytes:
        decode::appendUnsigned(out, c.totalBytes());
        break;
    case ColumnPacketsAToB:
        decode::appendUnsigned(out, c.packets[0]);
        break;
    case ColumnBytesAToB:
        decode::appendUnsigned(out, c.bytes[0]);
        break;
    case ColumnPacketsBToA:
        decode::appendUnsigned(out, c.packets[1]);
        break;
    case ColumnBytesBToA:
        decode::appendUnsigned(out, c.bytes[1]);
        break;
    case ColumnStart:
        appendTime(out, c.firstMicros);
        break;
    case ColumnDuration: {
        const std::int64_t micros = std::max<std::int64_t>(durationMicros(c), 0);
        decode::appendUnsigned(out, std::uint64_t(micros / kMicrosPerSecond));
        out.push_back('.');
        decode::appendPadded(out, std::uint64_t(micros % kMicrosPerSecond), 6);
        break;
    }
    case ColumnBitsAToB:
    case ColumnBitsBToA: {
        const std::int64_t rate
            = bitRate(c.bytes[column == ColumnBitsAToB ? 0 : 1], durationMicros(c));
        if (rate >= 0)
            decode::appendUnsigned(out, std::uint64_t(rate));
        break;
    }
    case ColumnState:
        out += stateText(c.state);
        break;
    case ColumnApplication:
        out += c.applicationText();
        break;
    default:
        break;
    }
}

void appendEndpointCell(std::string &out, const Endpoint &e, int column)
{
    switch (column) {
    case ColumnAddress:
        appendAddress(out, e.family, e.address);
        break;
    case ColumnEndpointPackets:
        decode::appendUnsigned(out, e.packets);
        break;
    case ColumnEndpointBytes:
        decode::appendUnsigned(out, e.bytes);
        break;
    case ColumnPacketsSent:
        decode::appendUnsigned(out, e.packetsSent);
        break;
    case ColumnBytesSent:
        decode::appendUnsigned(out, e.bytesSent);
        break;
    case ColumnPacketsReceived:
        decode::appendUnsigned(out, e.packetsReceived);
        break;
    case ColumnBytesReceived:
        decode::appendUnsigned(out, e.bytesReceived);
        break;
    case ColumnConversations:
        decode::appendUnsigned(out, e.conversations);
        break;
    case ColumnFirst:
        appendTime(out, e.firstMicros);
        break;
    case ColumnLast:
        appendTime(out, e.lastMicros);
        break;
    default:
        break;
    }
}

bool conversationColumnIsNumber(int column)
{
    return column == ColumnPortA || column == ColumnPortB
        || (column >= ColumnPackets && column <= ColumnBytesBToA) || column == ColumnDuration
        || column == ColumnBitsAToB || column == ColumnBitsBToA;
}

bool endpointColumnIsNumber(int column)
{
    return column >= ColumnEndpointPackets && column <= ColumnConversations;
}

std::string conversationsText(
    const std::vector<Conversation> &rows, const std::vector<std::uint32_t> *order)
{
    return tableText(
        rows, order, kConversationHeaders, ConversationColumnCount, appendConversationCell);
}

std::string endpointsText(
    const std::vector<Endpoint> &rows, const std::vector<std::uint32_t> *order)
{
    return tableText(rows, order, kEndpointHeaders, EndpointColumnCount, appendEndpointCell);
}

std::vector<std::uint32_t> sortedConversations(
    const std::vector<Conversation> &rows, int column, bool ascending)
{
    if (column == ColumnProtocol || column == ColumnState) {
        // Each row's text spelt once, not at every comparison.
        std::vector<std::string> texts(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            appendConversationCell(texts[i], rows[i], column);
        return sortedBy(texts, ascending, compareText);
    }
    return sortedBy(rows, ascending, [column](const Conversation &x, const Conversation &y) {
        return compareConversationColumn(x, y, column);
    });
}

std::vector<std::uint32_t> sortedEndpoints(
    const std::vector<Endpoint> &rows, int column, bool ascending)
{
    return sortedBy(rows, ascending, [column](const Endpoint &x, const Endpoint &y) {
        return compareEndpointColumn(x, y, column);
    });
}

} // namespace conversations
