// The flow-shaped mix of gen_capture: many concurrent TCP connections with
// handshakes, requests and responses (HTTP with a Host, TLS client hellos
// with a server name), some segments retransmitted or reordered, closed by
// FIN both ways or by RST, some ends reused for a later connection; and
// DNS-like UDP exchanges. About ten packets a conversation.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace flowmix {

struct Random
{
    std::uint64_t state;
    std::uint32_t next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(state >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

struct Bytes
{
    std::vector<std::uint8_t> b;
    void u8(unsigned v) { b.push_back(std::uint8_t(v)); }
    void be16(unsigned v) { u8(v >> 8), u8(v); }
    void be24(unsigned v) { u8(v >> 16), be16(v & 0xFFFF); }
    void be32(std::uint32_t v) { be16(v >> 16), be16(v & 0xFFFF); }
    void text(const std::string &s) { b.insert(b.end(), s.begin(), s.end()); }
    void fill(std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            u8(0x20 + i % 64);
    }
};

enum class Kind { Http, Tls, Dns, Data };

// One packet of a flow's script.
struct Step
{
    bool fromClient;
    unsigned flags; // TCP flags; unused for UDP
    std::vector<std::uint8_t> payload;
    std::uint32_t seq = 0, ack = 0;
};

struct Flow
{
    Kind kind;
    std::uint32_t client, server; // IPv4 addresses
    unsigned clientPort, serverPort;
    std::vector<Step> steps;
    std::size_t next = 0;
};

constexpr unsigned kFin = 0x01, kSyn = 0x02, kRst = 0x04, kPsh = 0x08, kAck = 0x10;

inline std::vector<std::uint8_t> tlsClientHello(const std::string &name)
{
    Bytes ext;
    ext.be16(0), ext.be16(unsigned(name.size() + 5)), ext.be16(unsigned(name.size() + 3)),
        ext.u8(0);
    ext.be16(unsigned(name.size())), ext.text(name);
    Bytes body;
    body.be16(0x0303);
    for (int i = 0; i < 32; ++i)
        body.u8(i * 7);
    body.u8(0); // no session id
    body.be16(4), body.be16(0x1301), body.be16(0xc02f);
    body.u8(1), body.u8(0);
    body.be16(unsigned(ext.b.size()));
    body.b.insert(body.b.end(), ext.b.begin(), ext.b.end());
    Bytes hello;
    hello.u8(0x16), hello.be16(0x0301), hello.be16(unsigned(body.b.size() + 4));
    hello.u8(1), hello.be24(unsigned(body.b.size()));
    hello.b.insert(hello.b.end(), body.b.begin(), body.b.end());
    return hello.b;
}

inline std::vector<std::uint8_t> dnsMessage(const std::string &name, unsigned id, bool response)
{
    Bytes m;
    m.be16(id), m.be16(response ? 0x8180 : 0x0100), m.be16(1), m.be16(response ? 1 : 0), m.be16(0),
        m.be16(0);
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t dot = name.find('.', start);
        if (dot == std::string::npos)
            dot = name.size();
        m.u8(unsigned(dot - start)), m.text(name.substr(start, dot - start));
        start = dot + 1;
    }
    m.u8(0), m.be16(1), m.be16(1);
    if (response)
        m.be16(0xC00C), m.be16(1), m.be16(1), m.be32(300), m.be16(4), m.be32(0x5DB8D822);
    return m.b;
}

class FlowMix
{
public:
    FlowMix(std::uint64_t seed, std::size_t concurrent)
        : m_random { seed }
    {
        for (std::size_t i = 0; i < concurrent; ++i)
            m_active.push_back(newFlow());
    }

    // The next frame, its Ethernet header on.
    std::vector<std::uint8_t> nextFrame()
    {
        const std::size_t i = m_random.below(std::uint32_t(m_active.size()));
        Flow &flow = m_active[i];
        std::vector<std::uint8_t> frame = frameOf(flow, flow.steps[flow.next]);
        if (++flow.next == flow.steps.size()) {
            // A closed connection's ends now and then open the next one.
            if (flow.kind != Kind::Dns && m_random.below(20) == 0)
                m_active[i] = reuse(flow);
            else
                m_active[i] = newFlow();
        }
        return frame;
    }

private:
    Flow newFlow()
    {
        Flow f;
        const unsigned id = m_flows++;
        const unsigned pick = m_random.below(100);
        f.kind = pick < 35 ? Kind::Tls
            : pick < 60    ? Kind::Http
            : pick < 85    ? Kind::Dns
                           : Kind::Data;
        f.client = 0x0A000000u | (id & 0x00FFFFFFu);
        f.server = 0xC0A80000u | (1 + m_random.below(200));
        f.clientPort = 1024 + (id * 7919u) % 60000;
        f.serverPort = f.kind == Kind::Tls ? 443
            : f.kind == Kind::Http         ? 80
            : f.kind == Kind::Dns          ? 53
                                           : 5000 + id % 50;
        script(f, id);
        return f;
    }

    Flow reuse(const Flow &old)
    {
        Flow f = old;
        f.steps.clear();
        f.next = 0;
        script(f, m_flows++);
        return f;
    }

    void script(Flow &f, unsigned id)
    {
        if (f.kind == Kind::Dns) {
            const std::string name = "host" + std::to_string(id % 5000) + ".example.org";
            f.steps.push_back({ true, 0, dnsMessage(name, id & 0xFFFF, false) });
            f.steps.push_back({ false, 0, dnsMessage(name, id & 0xFFFF, true) });
            return;
        }
        std::uint32_t cseq = m_random.next(), sseq = m_random.next();
        const auto push = [&](bool fromClient, unsigned flags, std::vector<std::uint8_t> payload) {
            Step s { fromClient, flags, std::move(payload) };
            s.seq = fromClient ? cseq : sseq;
            s.ack = fromClient ? sseq : cseq;
            const std::uint32_t advance
                = std::uint32_t(s.payload.size()) + ((flags & (kSyn | kFin)) ? 1 : 0);
            (fromClient ? cseq : sseq) += advance;
            f.steps.push_back(std::move(s));
        };
        push(true, kSyn, {});
        push(false, kSyn | kAck, {});
        push(true, kAck, {});
        std::vector<std::uint8_t> request;
        if (f.kind == Kind::Tls) {
            request = tlsClientHello("www" + std::to_string(id % 3000) + ".example.net");
        } else if (f.kind == Kind::Http) {
            const std::string text = "GET /item/" + std::to_string(id) + " HTTP/1.1\r\nHost: site"
                + std::to_string(id % 2000) + ".example.com\r\nUser-Agent: gen\r\n\r\n";
            request.assign(text.begin(), text.end());
        } else {
            Bytes b;
            b.fill(40 + m_random.below(200));
            request = b.b;
        }
        push(true, kAck | kPsh, request);
        const unsigned segments = 1 + m_random.below(3);
        const std::size_t firstData = f.steps.size();
        for (unsigned s = 0; s < segments; ++s) {
            Bytes b;
            if (s == 0 && f.kind == Kind::Http)
                b.text("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n");
            b.fill(200 + m_random.below(1200));
            push(false, kAck | kPsh, b.b);
        }
        // A segment sent twice, or two arriving the wrong way round.
        const unsigned fault = m_random.below(20);
        if (fault == 0) {
            Step again = f.steps[firstData];
            f.steps.insert(f.steps.begin() + std::ptrdiff_t(firstData + 1), again);
        } else if (fault == 1 && segments >= 2) {
            std::swap(f.steps[firstData], f.steps[firstData + 1]);
        }
        push(true, kAck, {});
        if (m_random.below(10) == 0) {
            push(true, kRst | kAck, {});
        } else {
            push(true, kFin | kAck, {});
            push(false, kFin | kAck, {});
            push(true, kAck, {});
        }
    }

    std::vector<std::uint8_t> frameOf(const Flow &f, const Step &s)
    {
        Bytes b;
        const bool udp = f.kind == Kind::Dns;
        const std::uint32_t from = s.fromClient ? f.client : f.server;
        const std::uint32_t to = s.fromClient ? f.server : f.client;
        // MAC addresses from the IPv4 ones, so each host keeps one.
        const auto mac = [&](std::uint32_t ip) { b.u8(0x02), b.u8(0x00), b.be32(ip); };
        mac(to), mac(from), b.be16(0x0800);
        const unsigned transport = udp ? 8 : 20;
        b.u8(0x45), b.u8(0), b.be16(unsigned(20 + transport + s.payload.size())),
            b.be16(m_ipId++ & 0xFFFF);
        b.be16(0x4000), b.u8(64), b.u8(udp ? 17 : 6), b.be16(0), b.be32(from), b.be32(to);
        const unsigned sport = s.fromClient ? f.clientPort : f.serverPort;
        const unsigned dport = s.fromClient ? f.serverPort : f.clientPort;
        if (udp) {
            b.be16(sport), b.be16(dport), b.be16(unsigned(8 + s.payload.size())), b.be16(0);
        } else {
            b.be16(sport), b.be16(dport), b.be32(s.seq), b.be32((s.flags & kAck) ? s.ack : 0);
            b.u8(0x50), b.u8(s.flags), b.be16(64240), b.be16(0), b.be16(0);
        }
        b.b.insert(b.b.end(), s.payload.begin(), s.payload.end());
        while (b.b.size() < 60)
            b.u8(0);
        return b.b;
    }

    Random m_random;
    std::vector<Flow> m_active;
    unsigned m_flows = 0;
    unsigned m_ipId = 1;
};

} // namespace flowmix
