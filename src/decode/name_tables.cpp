// Names of IP protocol numbers, ICMPv4/ICMPv6 messages and IGMP messages.
#include "decode/name_tables.h"

#include "decode/text_append.h"

#include <iterator>

namespace decode {

namespace {

// IP protocol numbers 0..100, keywords after the IANA protocol numbers registry.
const char *const kProtocolNames[101] = {
    "Reserved", "ICMP", "IGMP", "GGP",
    "IP", "ST", "TCP", "UCL",
    "EGP", "IGP", "BBN-RCC-MON", "NVP-II",
    "PUP", "ARGUS", "EMCON", "XNET",
    "CHAOS", "UDP", "MUX", "DCN-MEAS",
    "HMP", "PRM", "XNS-IDP", "TRUNK-1",
    "TRUNK-2", "LEAF-1", "LEAF-2", "RDP",
    "IRTP", "ISO-TP4", "NETBLT", "MFE-NSP",
    "MERIT-INP", "SEP", "3PC", "IDPR",
    "XTP", "DDP", "IDPR-CMTP", "TP++",
    "IL", "SIP", "SDRP", "SIP-SR",
    "SIP-FRAG", "IDRP", "RSVP", "GRE",
    "MHRP", "BNA", "SIPP-ESP", "SIPP-AH",
    "I-NLSP", "SWIPE", "NHRP", "unassigned",
    "unassigned", "unassigned", "ICMPv6", "unassigned",
    "unassigned", "any host internal protocol", "CFTP", "any local network",
    "SAT-EXPAK", "KRYPTOLAN", "RVD", "IPPC",
    "any distributed file system", "SAT-MON", "VISA", "IPCV",
    "CPNX", "CPHB", "WSN", "PVP",
    "BR-SAT-MON", "SUN-ND", "WB-MON", "WB-EXPAK",
    "ISO-IP", "VMTP", "SECURE-VMTP", "VINES",
    "TTP", "NSFNET-IGP", "DGP", "TCF",
    "IGRP", "OSPFIGP", "Sprite-RPC", "LARP",
    "MTP", "AX.25", "IPIP", "MICP",
    "SCC-SP", "ETHERIP", "ENCAP", "any private encryption scheme",
    "GMTP",
};

// ICMPv4 types 0..41; 19..29 are filled in as "N - Reserved" by Icmp4TypeName.
const char *const kIcmp4TypeNames[42] = {
    "Echo Reply", "1 - Unassigned", "2 - Unassigned", "Destination Unreachable",
    "Source Quench", "Redirect", "Alternate Host Address", "7 - Unassigned",
    "Echo Request", "Router Advertisement", "Router Selection", "Time Exceeded",
    "Parameter Problem", "Timestamp", "Timestamp Reply", "Information Request",
    "Information Reply", "Address Mask Request", "Address Mask Reply", nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Traceroute", "Datagram Conversion Error", "Mobile Host Redirect", "IPv6 Where-Are-You",
    "IPv6 I-Am-Here", "Mobile Registration Request", "Mobile Registration Reply",
    "Domain Name Request", "Domain Name Reply", "SKIP", "Photuris",
    "41 - experimental mobility protocols",
};

// The index is the ICMP code, here 0 to 15, so an entry's place carries its meaning: inserting or
// removing one renames every code after it. The same holds for the other code tables below.
const char *const kIcmp4Unreachable[] = {
    "Net Unreachable",
    "Host Unreachable",
    "Protocol Unreachable",
    "Port Unreachable",
    "Fragmentation Needed and Don't Fragment Flag was set",
    "Source Route Failed",
    "Destination Network Unknown",
    "Destination Host Unknown",
    "Source Host Isolated",
    "Communication with Destination Network is Administratively Prohibited",
    "Communication with Destination Host is Administratively Prohibited",
    "Destination Network Unreachable for Type of Service",
    "Destination Host Unreachable for Type of Service",
    "Communication is Administratively Prohibited",
    "Host Precedence Violation",
    "Precedence Cutoff In Effect",
};
// Used for type 5, codes 0 to 3. The type name is written first, so code 1 reads
// "5:1:Redirect:Redirect Datagram for the Host".
const char *const kIcmp4Redirect[] = {
    "Redirect Datagram for the Network (or subnet)",
    "Redirect Datagram for the Host",
    "Redirect Datagram for the Type of Service and Network",
    "Redirect Datagram for the Type of Service and Host",
};
const char *const kIcmp4TimeExceeded[] = {
    "Time To Live (TTL) Exceeded in Transit",
    "Fragment Reassembly Time Exceeded",
};
const char *const kIcmp4ParameterProblem[] = {
    "Pointer Indicates the Error",
    "Missing a Required Option",
    "Bad Length",
};

// A view of one of the code arrays with its length, so that arrays of different sizes can be
// handled alike. It owns nothing; the arrays it points to live as long as the program. An empty
// one, written {}, has count 0 and therefore no name for any code.
struct CodeTable
{
    const char *const *names;
    unsigned count;
};

// Takes the length from the array's type, so adding a name to an array extends its range without a
// separate count to update.
template<unsigned N>
constexpr CodeTable table(const char *const (&names)[N])
{
    return { names, N };
}

// ICMPv6 numbers its codes differently from ICMPv4, so the tables cannot be shared: code 3 is
// "Port Unreachable" for ICMPv4 but "address unreachable" here, where the port has code 4.
const char *const kIcmp6Unreachable[] = {
    "no route to destination",
    "communication with destination administratively prohibited",
    "beyond scope of source address",
    "address unreachable",
    "port unreachable",
    "source address failed ingress/egress policy",
    "reject route to destination",
    "Error in Source Routing Header",
};
const char *const kIcmp6TimeExceeded[] = {
    "hop limit exceeded in transit",
    "fragment reassembly time exceeded",
};
const char *const kIcmp6ParameterProblem[] = {
    "erroneous header field encountered",
    "unrecognized Next Header type encountered",
    "unrecognized IPv6 option encountered",
};
// These are whole sentences with their own full stop, and they are appended unchanged after the
// last colon.
const char *const kIcmp6NodeQuery[] = {
    "The Data field contains an IPv6 address which is the Subject of this Query.",
    "The Data field contains a name which is the Subject of this Query, or is empty, as in the case of a NOOP.",
    "The Data field contains an IPv4 address which is the Subject of this Query.",
};
const char *const kIcmp6NodeResponse[] = {
    "A successful reply. The Reply Data field may or may not be empty.",
    "The Responder refuses to supply the answer. The Reply Data field will be empty.",
    "The Qtype of the Query is unknown to the Responder. The Reply Data field will be empty.",
};

enum class CodeSuffix { None, WhenKnown, Always };

// One known ICMPv6 message type. The types are spread between 1 and 201, so each row carries its
// number and is found by searching, unlike the ICMPv4 names, which are indexed by type.
struct Icmp6Type
{
    unsigned type;
    const char *name;
    CodeSuffix suffix;
    // Empty for types whose codes have no texts, and also for 138, whose codes are looked up by
    // routerRenumberingCode instead.
    CodeTable codes;
};

// The search stops at the first row with the wanted type, so a type should have one row. A number
// without a row, such as 150, gets the out-of-range text.
const Icmp6Type kIcmp6Types[] = {
    { 1, "Destination Unreachable", CodeSuffix::WhenKnown, table(kIcmp6Unreachable) },
    { 2, "Packet Too Bigg", CodeSuffix::None, {} },
    { 3, "Time Exceeded", CodeSuffix::WhenKnown, table(kIcmp6TimeExceeded) },
    { 4, "Parameter Problem", CodeSuffix::WhenKnown, table(kIcmp6ParameterProblem) },
    { 128, "Echo Request", CodeSuffix::None, {} },
    { 129, "Echo Reply", CodeSuffix::None, {} },
    { 133, "Router Solicitation", CodeSuffix::None, {} },
    { 134, "Router Advertisement", CodeSuffix::None, {} },
    { 135, "Neighbor Solicitation", CodeSuffix::None, {} },
    { 136, "Neighbor Advertisement", CodeSuffix::None, {} },
    { 137, "ICMPv6 Redirect Message", CodeSuffix::None, {} },
    { 138, "Router Renumbering", CodeSuffix::Always, {} },
    { 139, "ICMP Node Information Query", CodeSuffix::Always, table(kIcmp6NodeQuery) },
    { 140, "ICMP Node Information Response", CodeSuffix::Always, table(kIcmp6NodeResponse) },
    { 141, "Inverse Neighbor Discovery Solicitation Message", CodeSuffix::None, {} },
    { 142, "Inverse Neighbor Discovery Advertisement Message", CodeSuffix::None, {} },
    { 143, "Multicast Listener Discovery (MLDv2) reports", CodeSuffix::None, {} },
    { 144, "Home Agent Address Discovery Request Message", CodeSuffix::None, {} },
    { 145, "Home Agent Address Discovery Reply Message", CodeSuffix::None, {} },
    { 146, "Mobile Prefix Solicitation", CodeSuffix::None, {} },
    { 147, "Mobile Prefix Advertisement", CodeSuffix::None, {} },
    { 148, "Certification Path Solicitation", CodeSuffix::None, {} },
    { 149, "Certification Path Advertisement", CodeSuffix::None, {} },
    { 151, "Multicast Router Advertisement", CodeSuffix::None, {} },
    { 152, "Multicast Router Solicitation", CodeSuffix::None, {} },
    { 153, "Multicast Router Termination", CodeSuffix::None, {} },
    { 200, "Private experimentation", CodeSuffix::None, {} },
    { 201, "Private experimentation", CodeSuffix::None, {} },
};

// Router renumbering codes are sparse (0, 1, 255), so they get their own lookup.
const char *routerRenumberingCode(unsigned code)
{
    // An array indexed by code would need 256 entries for three names. Other codes give null,
    // which the caller treats just like a null from lookup.
    switch (code) {
    case 0:
        return "Router Renumbering Command";
    case 1:
        return "Router Renumbering Result";
    case 255:
        return "Sequence Number Reset";
    default:
        return nullptr;
    }
}

const char *lookup(CodeTable codes, unsigned code)
{
    // The range test comes before the read, so an empty table's null pointer is not touched. A
    // table of 4 names answers codes 0 to 3 and gives null from 4 on.
    return code < codes.count ? codes.names[code] : nullptr;
}

// Writes the numeric start shared by ICMPv4 and ICMPv6 texts, "3:1:" for type 3 and code 1. The
// numbers stay visible even when no name is found for them.
void appendTypeCode(std::string &out, unsigned type, unsigned code)
{
    appendUnsigned(out, type);
    out.push_back(':');
    appendUnsigned(out, code);
    out.push_back(':');
}

// Takes the place of the type name, after the numbers: ICMPv4 type 42 with code 0 reads
// "42:0:Out-of-range ICMP Type Value".
const char kOutOfRange[] = "Out-of-range ICMP Type Value";

} // namespace

const char *IpProtocolName(unsigned number)
{
    // The table ends at 100, so 101 is the first number to give null, and callers must check for
    // that before using the result. Null does not mean unassigned: 55, for example, lies inside
    // the table and returns the word "unassigned".
    return number < std::size(kProtocolNames) ? kProtocolNames[number] : nullptr;
}

// Builds the text from left to right: numbers, type name, then a code name for the four types that
// have a code table. Type 3 with code 1 gives "3:1:Destination Unreachable:Host Unreachable",
// while type 8 with code 0 stops at "8:0:Echo Request".
std::string Icmp4MessageText(unsigned type, unsigned code)
{
    std::string out;
    appendTypeCode(out, type, code);
    // Must come before the table is indexed, as type can be larger than its last entry, 41.
    if (type >= std::size(kIcmp4TypeNames)) {
        out += kOutOfRange;
        return out;
    }
    // A null entry marks the reserved types, whose text is made from the number: type 20 with code
    // 0 gives "20:0:20 - Reserved".
    if (const char *name = kIcmp4TypeNames[type]) {
        out += name;
    } else {
        appendUnsigned(out, type);
        out += " - Reserved";
    }
    CodeTable codes {};
    switch (type) {
    case 3:
        codes = table(kIcmp4Unreachable);
        break;
    case 5:
        codes = table(kIcmp4Redirect);
        break;
    case 11:
        codes = table(kIcmp4TimeExceeded);
        break;
    case 12:
        codes = table(kIcmp4ParameterProblem);
        break;
    // Types without a code table finish here, before the second colon is added.
    default:
        return out;
    }
    // Codes beyond the table get the colon and no name.
    out.push_back(':');
    // Type 11 has codes 0 and 1, so code 5 gives "11:5:Time Exceeded:" with nothing after the
    // colon.
    if (const char *name = lookup(codes, code))
        out += name;
    return out;
}

// Takes name and code texts from the matching row: type 1 with code 4 gives "1:4:Destination
// Unreachable:port unreachable". Here an unknown type is noticed only once the whole table has
// been searched.
std::string Icmp6MessageText(unsigned type, unsigned code)
{
    std::string out;
    appendTypeCode(out, type, code);
    for (const Icmp6Type &entry : kIcmp6Types) {
        if (entry.type != type)
            continue;
        out += entry.name;
        // Types without code texts end at their name, so type 128 with code 0 is "128:0:Echo
        // Request" and has no trailing colon.
        if (entry.suffix == CodeSuffix::None)
            return out;
        out.push_back(':');
        // Type 138 is singled out because its row has no table. Code 255 gives "Sequence Number
        // Reset", and code 2 gives null, which leaves the text ending in the colon.
        const char *codeText = entry.type == 138 ? routerRenumberingCode(code) : lookup(entry.codes, code);
        if (codeText)
            out += codeText;
        return out;
    }
    out += kOutOfRange;
    return out;
}

// Unlike IpProtocolName this never returns null: an unlisted type gets a text of its own, so the
// result can be appended without a check. The versions of a report have separate type bytes, hence
// three report entries.
const char *IgmpMessageName(unsigned type)
{
    switch (type) {
    case 0x11:
        return "Membership Query";
    case 0x12:
        return "V1 Membership Report";
    case 0x16:
        return "V2 Membership Report";
    case 0x17:
        return "V2 Leave Group";
    case 0x22:
        return "V3 Membership Report";
    default:
        return "Unknown message type";
    }
}

const char *IgmpGroupRecordTypeWord(unsigned type)
{
    // In IGMPv3, record type 4 changes a group to exclude mode and 3 changes it to include mode,
    // which are worded here as joining and leaving. The choice rests on the type alone; the
    // record's source list is not looked at. Other types give an empty string rather than null.
    switch (type) {
    case 4:
        return "join";
    case 3:
        return "leave";
    default:
        return "";
    }
}

} // namespace decode
