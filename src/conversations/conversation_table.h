// The conversations and endpoints of the packets a list shows: one row per
// conversation (a TCP connection, a UDP flow, the traffic of two addresses
// with one IP protocol, the frames of two MAC addresses of one kind), and
// one per address. Counted in one front-to-back pass of the file on every
// core, in which each TCP and UDP conversation's application is detected
// from its first packets. No widgets and no Qt, so the command-line tool prints
// what the window shows.
#pragma once

#include "capture/job_progress.h"
#include "conversations/flow_packet.h"
#include "decode/packet_record.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class EventRows;

namespace conversations {

enum class TcpState : std::uint8_t { None, Syn, Established, Closed, Reset, NoHandshake };

// Direction 0 is A to B: A is the end that sent the conversation's first packet.
struct Conversation
{
    FlowKey key;
    bool aIsHigh = false; // end A is the key's high end
    TcpState state = TcpState::None;
    std::uint32_t firstPacket = 0; // file position of the first packet
    std::int64_t firstMicros = 0; // earliest and latest capture time, microseconds since 1970
    std::int64_t lastMicros = 0;
    std::uint64_t packets[2] = {};
    std::uint64_t bytes[2] = {}; // on the wire
    // TCP and UDP only; conversations of one application share its text.
    std::shared_ptr<const std::string> application;

    std::uint64_t totalPackets() const { return packets[0] + packets[1]; }
    std::uint64_t totalBytes() const { return bytes[0] + bytes[1]; }
    // The address and port of end A (a) or B.
    const std::uint8_t *address(bool a) const { return (a != aIsHigh) ? key.low : key.high; }
    std::uint16_t port(bool a) const { return (a != aIsHigh) ? key.portLow : key.portHigh; }
    const std::string &applicationText() const
    {
        static const std::string none;
        return application ? *application : none;
    }
};

struct Endpoint
{
    std::uint8_t family = kFamilyMac;
    std::uint8_t address[16] = {};
    std::uint32_t firstPacket = 0;
    std::uint64_t packets = 0;
    std::uint64_t bytes = 0;
    std::uint64_t packetsSent = 0;
    std::uint64_t bytesSent = 0;
    std::uint64_t packetsReceived = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t conversations = 0;
    std::int64_t firstMicros = 0;
    std::int64_t lastMicros = 0;
};

struct ConversationTable
{
    std::vector<Conversation> conversations; // in first-seen order
    std::vector<Endpoint> endpoints; // in first-seen order
};

// Makes the test one worker applies to each packet (every core its own
// copy, so a compiled filter program is never shared between threads).
using PacketTest = std::function<bool(const decode::PacketRecord &)>;
using PacketTestMaker = std::function<PacketTest()>;

struct ConversationOptions
{
    bool detectApplications = true;
    PacketTestMaker packetTest; // none: every packet of the rows counts
};

// How many of a TCP or UDP conversation's first packets detection is given
// before it gives up: enough for a handshake, a request and its answer.
inline constexpr std::size_t kDetectionPackets = 10;

// Packets of the file one worker counts at a time, and how far past them it
// follows the conversations whose application is still undecided: the
// longer the runs, the fewer conversations' first packets span two of them;
// the shorter, the sooner every core has a run to count.
inline constexpr std::size_t kConversationRunPackets = 65536;
inline constexpr std::size_t kDetectionLookAhead = 65536;

// The table of the packets rows shows; nothing when cancelled.
std::optional<ConversationTable> conversationsOfRows(
    const EventRows &rows, capture::JobProgress *progress, const ConversationOptions &options = {});

// The endpoints of some conversations, in the order their addresses were first seen.
std::vector<Endpoint> endpointsOf(const std::vector<Conversation> &conversations);

} // namespace conversations
