// One sort of the event list by one column: the row order the sorted rows
// take. The cell texts of the column are formatted and lower-cased once when
// the sort starts, so comparing two rows is a plain byte comparison.
#pragma once

#include "ui/bulk_allocator.h"

#include <cstdint>
#include <string_view>
#include <vector>

class EventListModel;

class CSortClass
{
public:
    enum class Kind { Text }; // the only comparison the list uses

    CSortClass(const EventListModel &model, int column, Kind kind = Kind::Text);

    // The packets in their sorted row order. Rows whose cells compare equal
    // keep their present order, in either direction.
    std::vector<std::uint32_t> sort(bool ascending) const;

    // Each row's folded cell text.
    std::string_view key(std::uint32_t row) const
    {
        return std::string_view(m_text.data() + m_keys[row].start, m_keys[row].length);
    }

private:
    struct Key
    {
        std::uint64_t start; // in m_text
        std::uint32_t length;
    };
    struct Entry; // a row being sorted
    using Entries = std::vector<Entry, BulkAllocator<Entry>>;
    void sortRange(Entries &entries, std::size_t begin, std::size_t end, std::size_t depth,
        bool ascending) const;

    std::vector<std::uint32_t> m_packets; // the packet of each row, present order
    std::vector<char, BulkAllocator<char>> m_text; // every row's folded cell text, back to back
    std::vector<Key, BulkAllocator<Key>> m_keys; // each row's text in m_text
    std::size_t m_commonPrefix = 0; // leading bytes every key shares
};
