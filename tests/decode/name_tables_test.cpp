// The worked examples of the name tables.
#include "decode/name_tables.h"

#include <gtest/gtest.h>

TEST(NameTables, IpProtocolNames)
{
    EXPECT_STREQ(decode::IpProtocolName(0), "Reserved");
    EXPECT_STREQ(decode::IpProtocolName(58), "ICMPv6");
    EXPECT_STREQ(decode::IpProtocolName(99), "any private encryption scheme");
    EXPECT_STREQ(decode::IpProtocolName(100), "GMTP");
    // A number without a name gives nullptr and not an empty text, so a caller has to test the
    // result before using it as a string. The IPv4 and IPv6 parses show the number instead.
    EXPECT_EQ(decode::IpProtocolName(101), nullptr);
    EXPECT_EQ(decode::IpProtocolName(255), nullptr);
}

TEST(NameTables, IcmpTexts)
{
    // A text is type:code:type name, followed by a colon and the code text for types that have
    // code names. A code unknown to such a type keeps the colon with nothing after it, as in 3:16.
    // A type without code names ends after its own name even if the code is not 0, as in 0:5.
    const struct
    {
        bool v6;
        unsigned type, code;
        const char *text;
    } cases[] = {
        { false, 8, 0, "8:0:Echo Request" },
        { false, 3, 3, "3:3:Destination Unreachable:Port Unreachable" },
        { false, 3, 16, "3:16:Destination Unreachable:" },
        { false, 0, 5, "0:5:Echo Reply" },
        { false, 42, 0, "42:0:Out-of-range ICMP Type Value" },
        { false, 41, 0, "41:0:41 - experimental mobility protocols" },
        { false, 19, 0, "19:0:19 - Reserved" },
        { false, 29, 1, "29:1:29 - Reserved" },
        { false, 12, 2, "12:2:Parameter Problem:Bad Length" },
        { false, 255, 255, "255:255:Out-of-range ICMP Type Value" },
        { true, 128, 0, "128:0:Echo Request" },
        { true, 1, 4, "1:4:Destination Unreachable:port unreachable" },
        { true, 1, 8, "1:8:Destination Unreachable:" },
        { true, 2, 0, "2:0:Packet Too Bigg" },
        { true, 138, 7, "138:7:Router Renumbering:" },
        { true, 138, 255, "138:255:Router Renumbering:Sequence Number Reset" },
        { true, 135, 0, "135:0:Neighbor Solicitation" },
        { true, 131, 0, "131:0:Out-of-range ICMP Type Value" },
        { true, 139, 3, "139:3:ICMP Node Information Query:" },
        { true, 140, 1, "140:1:ICMP Node Information Response:The Responder refuses to supply the answer. The Reply Data field will be empty." },
        { true, 200, 0, "200:0:Private experimentation" },
        { true, 201, 0, "201:0:Private experimentation" },
    };
    for (const auto &c : cases) {
        // The loop has one EXPECT_EQ for every row, so the trace tells which row failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.v6 ? decode::Icmp6MessageText(c.type, c.code) : decode::Icmp4MessageText(c.type, c.code), c.text);
    }
}

TEST(NameTables, IgmpNames)
{
    EXPECT_STREQ(decode::IgmpMessageName(0x11), "Membership Query");
    EXPECT_STREQ(decode::IgmpMessageName(0x22), "V3 Membership Report");
    // Unlike an unnamed IP protocol, an unknown message type gets a text that can be printed as it
    // is.
    EXPECT_STREQ(decode::IgmpMessageName(0x23), "Unknown message type");
    EXPECT_STREQ(decode::IgmpGroupRecordTypeWord(4), "join");
    EXPECT_STREQ(decode::IgmpGroupRecordTypeWord(3), "leave");
    // A record type without a word gives an empty string, not nullptr; the record line then shows
    // nothing before "group:".
    EXPECT_STREQ(decode::IgmpGroupRecordTypeWord(5), "");
}
