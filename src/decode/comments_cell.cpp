// The Comments cell. Each summary is written once, as a sequence of pieces
// (fixed words, numbers, free text) handed to a sink: one sink spells the
// cell, the other makes its sort key, so the two cannot drift apart.
#include "decode/comments_cell.h"

#include "decode/address_text.h"
#include "decode/name_tables.h"
#include "decode/network_fields.h"
#include "decode/parse_vlan.h"
#include "decode/text_append.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

namespace decode {

namespace {

// The fixed words of the summaries. A number written as a number is always
// followed by one of them that begins with ',' or ' ', which sort below the
// digits; and no word begins another, so two different words are told apart
// within the shorter. Both keep the sort key's order right.
enum class Word : std::uint8_t {
    Len,
    HopLimitFirst,
    ArpRequest,
    ArpReply,
    StpLength,
    HpLength,
    UnknownLength,
    Ttl,
    HopLimit,
    Src,
    Dest,
    Seq,
    Ack,
    Flags,
    FlagUrg,
    FlagAck,
    FlagPsh,
    FlagRst,
    FlagSyn,
    FlagFin,
    Win,
    Chksum,
    UdpLen,
    Id,
    CodeTypeDesc,
    NextOption,
    HeaderLength,
    MsgType,
    DestMac,
    Count
};

constexpr std::array<std::string_view, std::size_t(Word::Count)> kWordText = {
    "len: ",
    "HopLimit: ",
    "Request: src mac: ",
    "Reply: src mac: ",
    "Spanning Tree Protocol (Bridges), data length = ",
    "HP Switch Protocol, data length = ",
    "Unknown packet type, length = ",
    ", ttl: ",
    ", HopLimit: ",
    ", src: ",
    ", dest: ",
    ", seq: ",
    ", ack: ",
    ", flags: ",
    "URG ",
    "ACK ",
    "PSH ",
    "RST ",
    "SYN ",
    "FIN ",
    " win: ",
    ", chksum: 0x",
    ", udp len: ",
    ", id: ",
    ", code/type/desc: ",
    ", next option: ",
    ", header length: ",
    ", msg type: ",
    ", dest mac: ",
};

// Each word with room after it, so that it is copied in one fixed-size move.
struct PaddedWord
{
    char bytes[64];
    std::size_t size;
};
constexpr std::array<PaddedWord, std::size_t(Word::Count)> kPaddedWords = [] {
    std::array<PaddedWord, std::size_t(Word::Count)> padded {};
    for (std::size_t w = 0; w < padded.size(); ++w) {
        for (std::size_t i = 0; i < kWordText[w].size(); ++i)
            padded[w].bytes[i] = kWordText[w][i];
        padded[w].size = kWordText[w].size();
    }
    return padded;
}();
static_assert(std::all_of(kWordText.begin(), kWordText.end(),
    [](std::string_view text) { return text.size() <= sizeof PaddedWord::bytes; }));

// Numbers are gathered in registers and stored whole, first digit in the lowest byte.
static_assert(std::endian::native == std::endian::little);

// How many decimal digits value has, without a branch: the lengths of the
// numbers in a list's cells vary from row to row, and a mispredicted loop
// exit cost more than the rest of the number.
inline std::size_t digitCount(std::uint32_t value)
{
    // 0 first, so that 0 to 9 all count one digit.
    static constexpr std::uint32_t kPowers[] = { 0, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
        100000000, 1000000000 };
    const unsigned bits = 32u - unsigned(__builtin_clz(value | 1u));
    const unsigned guess = (bits * 1233u) >> 12; // bits * log10(2): the count, or one less
    return std::size_t(guess) + 1 - (value < kPowers[guess] ? 1 : 0);
}

// The TCP flags in the order the cell names them.
constexpr std::array<std::pair<std::uint8_t, Word>, 6> kTcpFlags = { { { 0x20, Word::FlagUrg },
    { 0x10, Word::FlagAck }, { 0x08, Word::FlagPsh }, { 0x04, Word::FlagRst }, { 0x02, Word::FlagSyn },
    { 0x01, Word::FlagFin } } };

// For each set of the six flags, what the cell writes for it: the words
// (TextSink) or the words' ranks (KeySink), made once. A word at a time, with
// a branch on each flag, was mispredicted about every other packet.
template <std::size_t Room, typename Piece>
struct FlagPieces
{
    struct Entry
    {
        char bytes[Room];
        std::size_t size;
    };
    std::array<Entry, 64> bySet {};
    constexpr explicit FlagPieces(Piece piece)
    {
        for (std::size_t set = 0; set < bySet.size(); ++set) {
            for (const auto &[bit, word] : kTcpFlags) {
                if ((set & bit) != 0)
                    piece(word, bySet[set].bytes, bySet[set].size);
            }
        }
    }
};

// Writes the cell's text. Pieces gather in a buffer of its own and go to
// out in one append: cells are written for millions of packets at a time,
// and a string append per piece costs more than the piece.
class TextSink
{
public:
    explicit TextSink(std::string &out) : m_out(out) { }
    void word(Word word)
    {
        makeRoom();
        const PaddedWord &padded = kPaddedWords[std::size_t(word)];
        std::memcpy(m_buffer + m_used, padded.bytes, sizeof padded.bytes);
        m_used += padded.size;
    }
    template <typename Unsigned>
    void number(Unsigned value)
    {
        static_assert(std::is_unsigned_v<Unsigned> && sizeof(Unsigned) <= 4);
        makeRoom();
        // Every digit the type can have is gathered in a register, two at a
        // time from the last, and shifted past the leading zeros into one
        // store: a fixed amount of work, where a loop to the first digit ends
        // at a place the processor guesses wrong, and small stores read back
        // as one wait for each other.
        constexpr std::size_t kPairs = (std::numeric_limits<Unsigned>::digits10 + 2) / 2;
        using Digits = std::conditional_t<(2 * kPairs > 8), unsigned __int128, std::uint64_t>;
        Digits digits = 0; // the first digit in the lowest byte
        std::uint32_t rest = value;
        for (std::size_t pair = kPairs; pair-- > 0;) {
            std::uint16_t twoDigits;
            std::memcpy(&twoDigits, kDigitPairs + 2 * (rest % 100), 2);
            digits |= Digits(twoDigits) << (16 * pair);
            rest /= 100;
        }
        const std::size_t count = digitCount(value);
        digits >>= 8 * (2 * kPairs - count);
        std::memcpy(m_buffer + m_used, &digits, sizeof digits); // room made: at most kRoom
        m_used += count;
    }
    // The words of the TCP flags set in bits (the low six).
    void flagWords(std::uint8_t bits)
    {
        static constexpr FlagPieces<32, void (*)(Word, char *, std::size_t &)> kTexts(
            [](Word word, char *bytes, std::size_t &size) {
                for (char c : kWordText[std::size_t(word)])
                    bytes[size++] = c;
            });
        makeRoom();
        const auto &piece = kTexts.bySet[bits & 0x3F];
        std::memcpy(m_buffer + m_used, piece.bytes, sizeof piece.bytes);
        m_used += piece.size;
    }
    void hex4(std::uint16_t value)
    {
        makeRoom();
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (int shift = 12; shift >= 0; shift -= 4)
            m_buffer[m_used++] = kHex[(value >> shift) & 0xF];
    }
    // The cell so far, for free text to be appended to.
    std::string &text()
    {
        flush();
        return m_out;
    }
    void flush()
    {
        m_out.append(m_buffer, m_used);
        m_used = 0;
    }

protected:
    static constexpr std::size_t kRoom = sizeof PaddedWord::bytes; // the most one piece writes
    void makeRoom()
    {
        if (m_used + kRoom > sizeof m_buffer)
            flush();
    }
    std::string &m_out;
    char m_buffer[512];
    std::size_t m_used = 0;
};

// Each word's place among all the words, by their lower-cased texts.
constexpr std::array<std::uint8_t, std::size_t(Word::Count)> kWordRanks = [] {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const auto before = [&](std::string_view a, std::string_view b) {
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const auto x = static_cast<unsigned char>(lower(a[i]));
            const auto y = static_cast<unsigned char>(lower(b[i]));
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    };
    std::array<std::uint8_t, std::size_t(Word::Count)> ranks {};
    for (std::size_t w = 0; w < ranks.size(); ++w) {
        for (std::size_t other = 0; other < ranks.size(); ++other)
            ranks[w] = std::uint8_t(ranks[w] + (before(kWordText[other], kWordText[w]) ? 1 : 0));
    }
    return ranks;
}();

// Two digits in one byte, each as a half-byte d + 1.
constexpr std::array<std::uint8_t, 100> kPackedPairs = [] {
    std::array<std::uint8_t, 100> packed {};
    for (std::size_t pair = 0; pair < packed.size(); ++pair)
        packed[pair] = std::uint8_t(((pair / 10 + 1) << 4) | (pair % 10 + 1));
    return packed;
}();

// Writes the sort key: a word as its rank, a number as its decimal digits
// in half-bytes (a digit d as d + 1, then zeros to the widest number of its
// type), so "64" before ", " still sorts above "6" before ", " and below
// "65"; a checksum as its two bytes. From the first free text on, the rest
// is written as the cell spells it.
class KeySink : private TextSink
{
public:
    explicit KeySink(std::string &out) : TextSink(out) { }
    void word(Word word)
    {
        if (inText()) {
            TextSink::word(word);
            return;
        }
        makeRoom();
        m_buffer[m_used++] = char(kWordRanks[std::size_t(word)]);
    }
    template <typename Unsigned>
    void number(Unsigned value)
    {
        static_assert(std::is_unsigned_v<Unsigned> && sizeof(Unsigned) <= 4);
        if (inText()) {
            TextSink::number(value);
            return;
        }
        makeRoom();
        // Every digit place of the type is packed, then the number's own are
        // moved to the front and the places after them cleared: no branch on
        // the number's length (see TextSink::number).
        constexpr std::size_t kBytes = (std::numeric_limits<Unsigned>::digits10 + 2) / 2;
        static_assert(kBytes <= 7);
        std::uint64_t packed = 0;
        std::uint32_t rest = value;
        for (std::size_t byte = 0; byte < kBytes; ++byte) {
            packed |= std::uint64_t(kPackedPairs[rest % 100]) << (8 * byte);
            rest /= 100;
        }
        const std::size_t unused = 2 * kBytes - digitCount(value); // leading places, each a half-byte
        packed = (packed << (4 * unused)) & ((std::uint64_t(1) << (8 * kBytes)) - 1);
        const std::uint64_t bigEndian = __builtin_bswap64(packed << (64 - 8 * kBytes));
        std::memcpy(m_buffer + m_used, &bigEndian, 8); // room made: at most kRoom
        m_used += kBytes;
    }
    void flagWords(std::uint8_t bits)
    {
        if (inText()) {
            TextSink::flagWords(bits);
            return;
        }
        static constexpr FlagPieces<8, void (*)(Word, char *, std::size_t &)> kRanks(
            [](Word word, char *bytes, std::size_t &size) { bytes[size++] = char(kWordRanks[std::size_t(word)]); });
        makeRoom();
        const auto &piece = kRanks.bySet[bits & 0x3F];
        std::memcpy(m_buffer + m_used, piece.bytes, sizeof piece.bytes);
        m_used += piece.size;
    }
    void hex4(std::uint16_t value)
    {
        if (inText()) {
            TextSink::hex4(value);
            return;
        }
        makeRoom();
        m_buffer[m_used++] = char(value >> 8);
        m_buffer[m_used++] = char(value & 0xFF);
    }
    std::string &text()
    {
        if (!inText()) {
            flush();
            m_textFrom = m_out.size();
        }
        return TextSink::text();
    }
    using TextSink::flush;
    // Where the cell's own text begins in out (its end when it has none).
    std::size_t textFrom() const { return inText() ? m_textFrom : m_out.size(); }

private:
    bool inText() const { return m_textFrom != std::string::npos; }
    std::size_t m_textFrom = std::string::npos;
};

template <typename Sink>
void writeLengthAndHops(Sink &sink, const NetworkFields &f)
{
    sink.word(Word::Len);
    sink.number(*f.length);
    sink.word(f.ipv6 ? Word::HopLimit : Word::Ttl);
    sink.number(*f.hops);
}

// "len: %d, ttl: %d, src: %d, dest: %d", shared by the TCP and UDP summaries.
template <typename Sink>
void writeLengthHopsAndPorts(Sink &sink, const NetworkFields &f, std::uint16_t src, std::uint16_t dst)
{
    writeLengthAndHops(sink, f);
    sink.word(Word::Src);
    sink.number(src);
    sink.word(Word::Dest);
    sink.number(dst);
}

template <typename Sink>
bool writeTcp(Sink &sink, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto src = l4.be16(0), dst = l4.be16(2), window = l4.be16(14), checksum = l4.be16(16);
    auto seq = l4.be32(4), ack = l4.be32(8);
    auto flags = l4.u8(13);
    if (!src || !dst || !seq || !ack || !flags || !window || !checksum)
        return false;
    writeLengthHopsAndPorts(sink, f, *src, *dst);
    sink.word(Word::Seq);
    sink.number(*seq);
    sink.word(Word::Ack);
    sink.number(*ack);
    sink.word(Word::Flags);
    sink.flagWords(*flags);
    sink.word(Word::Win);
    sink.number(*window);
    sink.word(Word::Chksum);
    sink.hex4(*checksum);
    return true;
}

template <typename Sink>
bool writeUdp(Sink &sink, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto src = l4.be16(0), dst = l4.be16(2), length = l4.be16(4), checksum = l4.be16(6);
    if (!src || !dst || !length || !checksum)
        return false;
    writeLengthHopsAndPorts(sink, f, *src, *dst);
    sink.word(Word::UdpLen);
    sink.number(*length);
    sink.word(Word::Chksum);
    sink.hex4(*checksum);
    return true;
}

template <typename Sink>
bool writeIcmp4(Sink &sink, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto type = l4.u8(0), code = l4.u8(1);
    auto checksum = l4.be16(2), id = l4.be16(4), seq = l4.be16(6);
    if (!type || !code || !checksum || !id || !seq)
        return false;
    writeLengthAndHops(sink, f);
    sink.word(Word::Chksum);
    sink.hex4(*checksum);
    sink.word(Word::Id);
    sink.number(*id);
    sink.word(Word::Seq);
    sink.number(*seq);
    sink.word(Word::CodeTypeDesc);
    sink.text() += Icmp4MessageText(*type, *code);
    return true;
}

template <typename Sink>
bool writeIcmp6(Sink &sink, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto type = l4.u8(0), code = l4.u8(1);
    auto checksum = l4.be16(2);
    if (!type || !code || !checksum)
        return false;
    writeLengthAndHops(sink, f);
    sink.word(Word::Chksum);
    sink.hex4(*checksum);
    sink.word(Word::CodeTypeDesc);
    sink.text() += Icmp6MessageText(*type, *code);
    return true;
}

template <typename Sink>
bool writeHopByHop(Sink &sink, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto next = l4.u8(0), length = l4.u8(1);
    if (!next || !length || !f.hops)
        return false;
    const char *name = IpProtocolName(*next);
    sink.word(Word::HopLimitFirst);
    sink.number(*f.hops);
    sink.word(Word::NextOption);
    sink.text() += name ? name : "(null)";
    sink.word(Word::HeaderLength);
    sink.number(*length);
    return true;
}

// The IGMP message is read with the layout of an IGMPv3 membership report,
// whatever its type; only record counts 1 and 2 give a summary.
template <typename Sink>
bool writeIgmp(Sink &sink, const NetworkFields &f, const ByteReader &frame)
{
    const ByteReader l4 = frame.from(f.transport);
    auto type = l4.u8(0);
    auto records = l4.be16(6);
    auto firstType = l4.u8(8);
    if (!type || !records || !firstType)
        return false;
    if (*records != 1 && *records != 2)
        return false;
    std::string groups;
    groups += IgmpGroupRecordTypeWord(*firstType);
    groups += " group: ";
    if (!appendIpv4Text(groups, l4, 12))
        return false;
    if (*records == 2) {
        auto secondType = l4.u8(16);
        if (!secondType)
            return false;
        groups.push_back('/');
        groups += IgmpGroupRecordTypeWord(*secondType);
        groups += " group: ";
        if (!appendIpv4Text(groups, l4, 20))
            return false;
    }
    writeLengthAndHops(sink, f);
    sink.word(Word::MsgType);
    std::string &text = sink.text();
    text += IgmpMessageName(*type);
    text += ", ";
    text += groups;
    return true;
}

template <typename Sink>
bool writeIpComments(Sink &sink, const NetworkFields &f, const ByteReader &frame)
{
    if (!f.protocol || !f.length || !f.hops)
        return false;
    switch (*f.protocol) {
    case kProtocolTcp:
        return writeTcp(sink, f, frame);
    case kProtocolUdp:
        return writeUdp(sink, f, frame);
    case kProtocolIcmp:
        return !f.ipv6 && writeIcmp4(sink, f, frame);
    case kProtocolIgmp:
        return !f.ipv6 && writeIgmp(sink, f, frame);
    case kProtocolIcmpv6:
        return f.ipv6 && writeIcmp6(sink, f, frame);
    case kHopByHop:
        return f.ipv6 && writeHopByHop(sink, f, frame);
    default:
        return false;
    }
}

template <typename Sink>
bool writeArpComments(Sink &sink, const ByteReader &frame, std::size_t network)
{
    const ByteReader arp = frame.from(network);
    auto operation = arp.be16(6);
    if (!operation || !arp.has(8, 6) || !arp.has(18, 6))
        return false;
    sink.word(*operation == 1 ? Word::ArpRequest : Word::ArpReply);
    appendMacDashText(sink.text(), arp, 8);
    sink.word(Word::DestMac);
    appendMacDashText(sink.text(), arp, 18);
    return true;
}

// The 802.3 length field, just before the network header (inside any tags).
template <typename Sink>
bool writeLengthField(Sink &sink, Word prefix, const FrameLayout &layout, const ByteReader &frame)
{
    auto length = frame.be16(layout.network - 2u);
    if (!length || layout.tagCut)
        return false;
    sink.word(prefix);
    appendSigned(sink.text(), std::int16_t(*length));
    return true;
}

// Writes the summary; false when a field it needs is missing.
template <typename Sink>
bool writeComments(Sink &sink, const FrameLayout &layout, const ByteReader &frame)
{
    switch (layout.kind) {
    case FrameKind::Arp:
        return writeArpComments(sink, frame, layout.network);
    case FrameKind::Ipv4:
        return writeIpComments(sink, ipv4Fields(frame, layout.network), frame);
    case FrameKind::Ipv6:
        return writeIpComments(sink, ipv6Fields(frame, layout.network), frame);
    case FrameKind::Stp:
        return writeLengthField(sink, Word::StpLength, layout, frame);
    case FrameKind::HpSwitch:
        return writeLengthField(sink, Word::HpLength, layout, frame);
    case FrameKind::Unknown:
        sink.word(Word::UnknownLength);
        appendUnsigned(sink.text(), frame.size());
        return true;
    }
    return false;
}

} // namespace

void appendCommentsCell(std::string &out, const FrameLayout &layout, const ByteReader &frame)
{
    if (layout.tags != 0)
        appendVlanPrefix(out, layout, frame);
    const std::size_t start = out.size();
    TextSink sink(out);
    const bool complete = writeComments(sink, layout, frame);
    sink.flush();
    if (!complete)
        out.resize(start); // a cell never shows half its fields
}

std::size_t appendCommentsSortKey(std::string &out, const FrameLayout &layout, const ByteReader &frame)
{
    const std::size_t start = out.size();
    KeySink sink(out);
    // The prefix is free text: the whole key of a tagged frame is its text.
    // Every untagged summary begins below "v", so the two kinds still sort
    // as their texts do.
    if (layout.tags != 0)
        appendVlanPrefix(sink.text(), layout, frame);
    const std::size_t afterPrefix = out.size();
    const bool complete = writeComments(sink, layout, frame);
    sink.flush();
    if (!complete) {
        out.resize(afterPrefix);
        return start;
    }
    return sink.textFrom();
}

} // namespace decode
