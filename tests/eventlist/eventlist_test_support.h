// A small generated capture opened as event list rows, for the engine's tests.
#pragma once

#include "support/pcap_builder.h"
#include "support/temp_dir.h"

#include "eventlist/event_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

// Frames of several kinds whose cells repeat, differ only late (a TCP
// checksum, an ARP target) or differ early, with timestamps that repeat.
inline std::vector<TestPacket> mixedPackets(int count, std::uint32_t seed = 12345)
{
    std::vector<TestPacket> packets;
    std::mt19937 next(seed);
    for (int i = 0; i < count; ++i) {
        FrameBuilder f;
        const std::string host = "192.168." + std::to_string(next() % 3) + "." + std::to_string(next() % 250);
        switch (next() % 4) {
        case 0:
            f.ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x0800)
                .ipv4(17, ip4(host), ip4("10.9.9.9"), 28)
                .udp(std::uint16_t(4000 + next() % 3), 53, 8);
            break;
        case 1:
            f.ethernet(mac("00:11:22:33:44:55"), mac("00:aa:bb:cc:dd:ee"), 0x0800)
                .ipv4(6, ip4("10.1.1.1"), ip4(host), 40)
                .tcp(4000, 80, 7, next() % 3 * 5, std::uint8_t(next() % 4), std::uint16_t(next() % 2 * 99),
                    std::uint16_t(next() % 3));
            break;
        case 2:
            f.ethernet(mac("ff:ff:ff:ff:ff:ff"), mac("00:aa:bb:cc:dd:ee"), 0x0806)
                .arp(1, mac("00:aa:bb:cc:dd:ee"), ip4(host), mac("00:00:00:00:00:00"),
                    ip4("10.0.0." + std::to_string(next() % 3)));
            break;
        default:
            f.ethernet(mac("00:11:22:33:44:55"), mac("AC:00:00:00:00:01"), 0x86DD)
                .ipv6(17, ip6("ab::" + std::to_string(next() % 9)), ip6("fe80::2"), 8)
                .udp(1, 2, 8);
            break;
        }
        TestPacket packet { f.take() };
        packet.seconds = 1700000000u + (next() % 3) * 86400u + (next() % 4) * 7u;
        packet.fraction = next() % 5 == 0 ? 0u : next() % 1000000u; // many repeats
        packets.push_back(packet);
    }
    return packets;
}

// A capture written to a temporary folder and its rows; the folder goes with it.
struct CaptureRows
{
    explicit CaptureRows(const std::vector<TestPacket> &packets, std::uint32_t linkType = 1)
    {
        writeFile(dir + "/capture.pcap", buildSavefile(packets, { .linkType = linkType }));
        std::string error;
        file = capture::CaptureFile::open(dir + "/capture.pcap", &error);
        if (file) {
            const std::vector<std::uint64_t> all = file->recordOffsets();
            offsets = std::make_shared<const EventRows::Offsets>(all.begin(), all.end());
        }
    }
    std::size_t packetCount() const { return offsets ? offsets->size() : 0; }
    // The rows showing these packets, in this order.
    EventRows rows(std::vector<std::uint32_t> order) const
    {
        return EventRows(file, offsets, std::make_shared<const EventRows::Order>(std::move(order)), false);
    }
    std::vector<std::uint32_t> fileOrder() const
    {
        std::vector<std::uint32_t> order(packetCount());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = std::uint32_t(i);
        return order;
    }

    TempDir dir;
    std::shared_ptr<const capture::CaptureFile> file;
    std::shared_ptr<const EventRows::Offsets> offsets;
};

// A test suite whose tests all read one capture of mixedPackets(Packets,
// Seed), made once for the suite.
template<int Packets, std::uint32_t Seed = 12345>
struct SharedCaptureTest : ::testing::Test
{
    static void SetUpTestSuite() { capture = new CaptureRows(mixedPackets(Packets, Seed)); }
    static void TearDownTestSuite()
    {
        delete capture;
        capture = nullptr;
    }

    static inline CaptureRows *capture = nullptr;
};

} // namespace testsupport
