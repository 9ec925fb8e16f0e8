// gen_capture: writes a deterministic mixed Ethernet capture of any size.
//
//   gen_capture PACKETS FILE [SEED]
//   gen_capture --flows PACKETS FILE [SEED] [CONCURRENT]
//
// The mix covers every kind the event list decodes (ARP, IPv4 TCP/UDP/ICMP/
// IGMP, IPv6 TCP/UDP/ICMPv6/hop-by-hop, spanning tree, the switch protocol,
// VLAN-tagged frames); frames average about 400 bytes. --flows writes the
// flow-shaped mix of flow_frames.h instead (CONCURRENT connections open at
// once, 1000 unless given).
#include "flow_frames.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using flowmix::Random;

// A frame being built; its payload is the flows' fixed pattern too.
struct Frame : flowmix::Bytes
{
    void fill(Random &, std::size_t n) { Bytes::fill(n); }
};

void mac(Frame &f, Random &r, unsigned host)
{
    f.u8(0x00), f.u8(0x1b), f.u8(0x21), f.u8(r.below(4)), f.u8(host >> 8), f.u8(host);
}
void ethernet(Frame &f, Random &r, unsigned type)
{
    mac(f, r, r.below(300)), mac(f, r, r.below(300)), f.be16(type);
}
// Frames belong to a few hundred conversations, as on a real link: addresses
// and ports come from the conversation, so analysers that track flows see
// a realistic number of them.
constexpr unsigned kConversations = 400;
unsigned g_flow = 0;

void ipv4(Frame &f, Random &r, unsigned protocol, unsigned payload)
{
    f.u8(0x45), f.u8(0), f.be16(20 + payload), f.be16(r.below(65536)), f.be16(0x4000);
    f.u8(64 - g_flow % 10), f.u8(protocol), f.be16(r.below(65536));
    f.be32(0x0A000000 | (g_flow * 2654435761u >> 16)),
        f.be32(0xC0A80000 | (g_flow * 40503u & 0xFFFF));
}
void ipv6(Frame &f, Random &r, unsigned next, unsigned payload)
{
    f.be32(0x60000000), f.be16(payload), f.u8(next), f.u8(64);
    f.be32(0xfe800000), f.be32(0), f.be32(0), f.be32(1 + g_flow);
    f.be32(0x20010db8), f.be32(g_flow % 16), f.be32(0), f.be32(g_flow * 2654435761u >> 12);
}
void tcp(Frame &f, Random &r)
{
    static const unsigned kPorts[] = { 80, 443, 22, 8080, 3306 };
    f.be16(1024 + g_flow * 149 % 60000), f.be16(kPorts[g_flow % 5]), f.be32(r.next()),
        f.be32(r.next());
    f.u8(0x50), f.u8(r.below(64)), f.be16(r.below(65536)), f.be16(r.below(65536)), f.be16(0);
}
void udp(Frame &f, Random &r, unsigned payload)
{
    f.be16(1024 + g_flow * 149 % 60000), f.be16(5000 + g_flow % 100), f.be16(8 + payload),
        f.be16(r.below(65536));
}

// Payload sizes spread so frames average about 400 bytes.
unsigned payloadSize(Random &r)
{
    // The mean is 0.45 * 31.5 + 0.35 * 449.5 + 0.20 * 1199.5, about 411 bytes before headers.
    unsigned pick = r.below(100);
    if (pick < 45)
        return r.below(64);
    if (pick < 80)
        return 200 + r.below(500);
    return 1000 + r.below(400);
}

Frame makeFrame(Random &r)
{
    Frame f;
    g_flow = r.below(kConversations);
    unsigned kind = r.below(100);
    unsigned payload = payloadSize(r);
    if (kind < 5) { // ARP
        ethernet(f, r, 0x0806);
        f.be16(1), f.be16(0x0800), f.u8(6), f.u8(4), f.be16(1 + r.below(2));
        mac(f, r, r.below(300)), f.be32(0x0A000000 | r.below(300)), mac(f, r, 0),
            f.be32(0x0A000000 | r.below(300));
        f.fill(r, 18);
    } else if (kind < 40) { // IPv4 TCP
        ethernet(f, r, 0x0800), ipv4(f, r, 6, 20 + payload), tcp(f, r), f.fill(r, payload);
    } else if (kind < 60) { // IPv4 UDP
        ethernet(f, r, 0x0800), ipv4(f, r, 17, 8 + payload), udp(f, r, payload), f.fill(r, payload);
    } else if (kind < 64) { // ICMP
        ethernet(f, r, 0x0800), ipv4(f, r, 1, 8 + 56);
        f.u8(r.below(2) ? 8 : 0), f.u8(0), f.be16(r.below(65536)), f.be16(r.below(100)),
            f.be16(r.below(1000));
        f.fill(r, 56);
    } else if (kind < 66) { // IGMPv3 report
        ethernet(f, r, 0x0800), ipv4(f, r, 2, 16);
        f.u8(0x22), f.u8(0), f.be16(0), f.be16(0), f.be16(1), f.u8(4), f.u8(0), f.be16(0),
            f.be32(0xEF000001 + r.below(100));
    } else if (kind < 78) { // IPv6 TCP
        ethernet(f, r, 0x86DD), ipv6(f, r, 6, 20 + payload), tcp(f, r), f.fill(r, payload);
    } else if (kind < 86) { // IPv6 UDP
        ethernet(f, r, 0x86DD), ipv6(f, r, 17, 8 + payload), udp(f, r, payload), f.fill(r, payload);
    } else if (kind < 90) { // ICMPv6
        ethernet(f, r, 0x86DD), ipv6(f, r, 58, 32);
        static const unsigned kTypes[] = { 128, 129, 135, 136, 1, 143 };
        f.u8(kTypes[r.below(6)]), f.u8(r.below(3)), f.be16(r.below(65536)), f.fill(r, 28);
    } else if (kind < 92) { // hop-by-hop
        ethernet(f, r, 0x86DD), ipv6(f, r, 0, 8 + 28);
        f.u8(58), f.u8(0), f.fill(r, 6), f.u8(143), f.u8(0), f.be16(0), f.fill(r, 24);
    } else if (kind < 95) { // spanning tree
        f.u8(0x01), f.u8(0x80), f.u8(0xC2), f.u8(0), f.u8(0), f.u8(0), mac(f, r, 7), f.be16(38);
        f.u8(0x42), f.u8(0x42), f.u8(0x03), f.fill(r, 35);
        f.fill(r, 8);
    } else if (kind < 97) { // the switch protocol
        f.u8(0x09), f.u8(0x00), f.u8(0x09), f.u8(0), f.u8(0), f.u8(0x67), mac(f, r, 9), f.be16(60);
        f.fill(r, 60);
    } else { // VLAN-tagged IPv4 UDP
        ethernet(f, r, 0x8100), f.be16(r.below(4095)), f.be16(0x0800);
        ipv4(f, r, 17, 8 + payload), udp(f, r, payload), f.fill(r, payload);
    }
    while (f.b.size() < 60)
        f.u8(0);
    return f;
}

void put32(std::FILE *out, std::uint32_t v)
{
    std::fwrite(&v, 4, 1, out);
}

} // namespace

int main(int argc, char **argv)
{
    const bool flows = argc > 1 && std::strcmp(argv[1], "--flows") == 0;
    if (flows)
        --argc, ++argv;
    if (argc < 3) {
        std::fputs("usage: gen_capture [--flows] PACKETS FILE [SEED] [CONCURRENT]\n", stderr);
        return 2;
    }
    const unsigned long long count = std::strtoull(argv[1], nullptr, 10);
    std::FILE *out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 2;
    }
    Random r { argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20261214ULL };
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    put32(out, 0xa1b2c3d4), put32(out, 0x00040002), put32(out, 0), put32(out, 0), put32(out, 65536),
        put32(out, 1);
    std::uint64_t micros = 1765600000ULL * 1000000ULL;
    flowmix::FlowMix mix(r.state, argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1000);
    for (unsigned long long i = 0; i < count; ++i) {
        Frame f;
        if (flows)
            f.b = mix.nextFrame();
        else
            f = makeFrame(r);
        micros += 1 + r.below(400);
        put32(out, std::uint32_t(micros / 1000000)), put32(out, std::uint32_t(micros % 1000000));
        put32(out, std::uint32_t(f.b.size())), put32(out, std::uint32_t(f.b.size()));
        std::fwrite(f.b.data(), 1, f.b.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
