// Where a frame's network layer starts and what it is, and where its link
// addresses lie: the one place the conversation code learns the layout of
// a frame of any link type, inside any VLAN tags.
#pragma once

#include "decode/byte_reader.h"
#include "decode/frame_kind.h"
#include "decode/packet_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace conversations {

struct NetworkLayer
{
    decode::FrameKind kind = decode::FrameKind::Unknown;
    std::size_t offset = 0; // from the start of the frame
    // Frame offsets of the six-byte link addresses; none for raw IP and loopback.
    std::optional<std::size_t> sourceMac;
    std::optional<std::size_t> destinationMac;
    std::uint16_t etherType = 0; // the protocol the link header names, 0 where it names none
};

inline NetworkLayer networkLayerOf(const decode::PacketRecord &packet)
{
    const decode::ByteReader frame = packet.reader();
    const decode::FrameLayout layout = decode::frameLayoutOf(packet.link, frame);
    NetworkLayer network;
    network.kind = layout.kind;
    network.offset = layout.network;
    if (layout.sourceMac != decode::FrameLayout::kNoAddress)
        network.sourceMac = std::size_t(layout.sourceMac);
    if (layout.destinationMac != decode::FrameLayout::kNoAddress)
        network.destinationMac = std::size_t(layout.destinationMac);
    // Ethernet and the first cooked header name it just before the network
    // header (inside the tags); the second cooked header at its start.
    if (layout.link == decode::LinkType::LinuxSll2)
        network.etherType = frame.be16(0).value_or(0);
    else if ((layout.ethernet() || layout.link == decode::LinkType::LinuxSll)
        && layout.network >= 2)
        network.etherType = frame.be16(layout.network - 2).value_or(0);
    return network;
}

} // namespace conversations
