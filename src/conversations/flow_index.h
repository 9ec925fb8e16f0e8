// A map from flow keys to record indices, for the per-packet lookups of
// the conversation table: open addressing, a slot of eight bytes each.
#pragma once

#include "conversations/flow_packet.h"

#include <cstdint>
#include <vector>

namespace conversations {

// An open-addressed map from a flow key to an index into a vector of
// records that hold the keys themselves (each with a member key).
class FlowIndex
{
public:
    explicit FlowIndex(std::size_t capacity = 1024) { reset(capacity); }

    void reset(std::size_t capacity)
    {
        std::size_t size = 16;
        while (size < capacity * 2)
            size *= 2;
        m_slots.assign(size, Slot {});
        m_used = 0;
    }

    // The index for key; kNone when there is none.
    template<typename Tallies>
    std::uint32_t find(const FlowKey &key, std::uint64_t hash, const Tallies &tallies) const
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
            const Slot &slot = m_slots[i];
            if (slot.index == kNone)
                return kNone;
            if (slot.hash == std::uint32_t(hash >> 32) && tallies[slot.index].key == key)
                return slot.index;
        }
    }

    // Points key (known to be absent, or present) at index.
    template<typename Tallies>
    void set(const FlowKey &key, std::uint64_t hash, std::uint32_t index, const Tallies &tallies)
    {
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
            Slot &slot = m_slots[i];
            if (slot.index == kNone) {
                slot = { std::uint32_t(hash >> 32), index };
                if (++m_used * 2 > m_slots.size())
                    grow(tallies);
                return;
            }
            if (slot.hash == std::uint32_t(hash >> 32) && tallies[slot.index].key == key) {
                slot.index = index;
                return;
            }
        }
    }

    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

private:
    struct Slot
    {
        std::uint32_t hash = 0;
        std::uint32_t index = kNone;
    };

    template<typename Tallies> void grow(const Tallies &tallies)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.size() * 2, Slot {});
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.index == kNone)
                continue;
            std::size_t i = std::size_t(hashOf(tallies[slot.index].key)) & mask;
            while (m_slots[i].index != kNone)
                i = (i + 1) & mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

} // namespace conversations
