// Sends one kind of raw Ethernet frame out of an interface as fast as it can
// (or at a given rate) for a bounded time, for the capture throughput bench.
//
//   capture_inject INTERFACE FRAME_BYTES SECONDS [FRAMES_PER_SECOND]
//
// FRAME_BYTES "mixed": 60, 128, 256, 512, 1024 and 1514 bytes in turn.
// Run it inside the namespace that owns INTERFACE. Prints the frames sent.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kBatch = 64;

// A UDP frame to a MAC and address nobody owns, padded to size bytes.
std::vector<unsigned char> udpFrame(std::size_t size)
{
    std::vector<unsigned char> frame(size < 60 ? 60 : size, 0);
    const unsigned char header[] = {
        0x02, 0, 0, 0, 0x98, 0x02, 0x02, 0, 0, 0, 0x98, 0x01, 0x08, 0x00, // Ethernet
        0x45, 0, 0, 0, 0, 0, 0x40, 0, 64, 17, 0, 0, 10, 98, 0, 2, 10, 98, 0, 50, // IPv4
        0x9c, 0x40, 0x13, 0x89, 0, 0, 0, 0 // UDP 40000 -> 5001
    };
    std::memcpy(frame.data(), header, sizeof header);
    const unsigned ipLength = unsigned(frame.size() - 14);
    frame[16] = (unsigned char)(ipLength >> 8);
    frame[17] = (unsigned char)ipLength;
    const unsigned udpLength = ipLength - 20;
    frame[38] = (unsigned char)(udpLength >> 8);
    frame[39] = (unsigned char)udpLength;
    return frame;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(
            stderr, "usage: %s INTERFACE FRAME_BYTES SECONDS [FRAMES_PER_SECOND]\n", argv[0]);
        return 2;
    }
    const unsigned index = if_nametoindex(argv[1]);
    const bool mixed = std::strcmp(argv[2], "mixed") == 0;
    const std::size_t size = mixed ? 1514 : std::strtoul(argv[2], nullptr, 10);
    const double seconds = std::strtod(argv[3], nullptr);
    const double rate = argc > 4 ? std::strtod(argv[4], nullptr) : 0;
    const int sock = socket(AF_PACKET, SOCK_RAW, 0);
    if (index == 0 || sock < 0 || size < 14 || size > 1514) {
        std::perror("capture_inject");
        return 1;
    }
    const int one = 1;
    setsockopt(sock, SOL_PACKET, PACKET_QDISC_BYPASS, &one, sizeof one);
    sockaddr_ll address {};
    address.sll_family = AF_PACKET;
    address.sll_ifindex = int(index);
    address.sll_halen = ETH_ALEN;

    const std::size_t mixedSizes[] = { 60, 128, 256, 512, 1024, 1514 };
    std::vector<std::vector<unsigned char>> frames;
    if (mixed) {
        for (std::size_t each : mixedSizes)
            frames.push_back(udpFrame(each));
    } else {
        frames.push_back(udpFrame(size));
    }
    std::vector<iovec> vectors;
    for (auto &frame : frames)
        vectors.push_back({ frame.data(), frame.size() });
    mmsghdr messages[kBatch] {};
    for (int i = 0; i < kBatch; ++i) {
        mmsghdr &m = messages[i];
        m.msg_hdr.msg_name = &address;
        m.msg_hdr.msg_namelen = sizeof address;
        m.msg_hdr.msg_iov = &vectors[std::size_t(i) % vectors.size()];
        m.msg_hdr.msg_iovlen = 1;
    }

    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    unsigned long long sent = 0;
    for (auto now = start; now < end; now = Clock::now()) {
        if (rate > 0) {
            const auto due = start + std::chrono::duration<double>(double(sent) / rate);
            if (due > now) {
                std::this_thread::sleep_until(due);
                continue;
            }
        }
        const int n = sendmmsg(sock, messages, kBatch, 0);
        if (n > 0)
            sent += unsigned(n);
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%llu %.0f\n", sent, double(sent) / elapsed);
    close(sock);
    return 0;
}
