// Case-folded tests on the event list's cell texts, shared by find in the
// list, the post-capture filter and sorting. Cells are single-byte (Latin-1)
// text; every comparison lower-cases both sides with the same rule.
#pragma once

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "decode/event_row.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class EventRows;

namespace listsearch {

// Lower-cases single-byte text in place: A-Z and the Latin-1 capitals.
void foldCase(std::string &text);
// The same, for the bytes of text from from on.
void foldCase(std::string &text, std::size_t from);

// Whether text holds needle (byte for byte).
bool containsText(std::string_view text, std::string_view needle);

// The search text in the cells' single-byte form, lower-cased. False when the
// text holds a character no cell can show, so it can match nothing.
bool toCellNeedle(const QString &text, std::string &needle);

// The text typed in a find or filter dialog as the search text: a text
// holding a character no cell can show becomes one that matches nothing.
std::string searchTextOf(const QString &text);

// The text last confirmed in a find dialog of the list, lower-cased; empty at start.
std::string &listSearchText();

// Tests rows against one lower-cased text, reusing its buffers. One per thread.
class RowMatcher
{
public:
    RowMatcher(const EventRows &rows, std::string_view needle);
    // Whether the cell in column (0 to 5), or with -1 any of the row's six cells, contains the
    // text. Reads the row's packet through the mapping.
    bool matches(int row, int column);
    // The same for the row showing packet, whose record is given (null: it cannot be read).
    bool packetMatches(std::uint32_t packet, const decode::PacketRecord *record, int column);
    // The time base of the Timestamp cells packetMatches tests next (the rows' shared one at
    // first).
    void setTimeBase(const decode::TimeBase &time) { m_time = time; }

private:
    bool cellMatches(std::uint32_t packet, const decode::PacketRecord *record, int column);
    bool holdsNeedle() const; // whether m_text holds m_needle
    bool anyCellMatches(std::uint32_t packet, const decode::PacketRecord *record);

    const EventRows &m_rows;
    std::string m_needle;
    bool m_needleSpansCells; // holds a tab or line break, so whole-line tests could cross cells
    bool m_canHold[decode::EventColumnCount]; // by column: whether its cells can hold the text at all
    bool m_anyCellCannot;
    bool m_foldCells; // the text has small letters; without, folding a cell changes no match
    decode::TimeBase m_time;
    std::string m_text;
};

// The first row from `from` to the last whose cell in column (-1: any column)
// contains the text; -1 when none does, or when progress was cancelled.
// Reads the rows in blocks in row order, each in file order, and stops after
// the first block that holds a match. Searches on every core; progress
// counts the rows tested.
int findRow(const EventRows &rows, std::string_view needle, int column, int from,
    capture::JobProgress *progress = nullptr);

// The packets of the rows holding the text in any cell, in row order (empty
// when progress was cancelled). Tests on every core, in file order.
std::vector<std::uint32_t> packetsOfRowsContaining(
    const EventRows &rows, std::string_view needle, capture::JobProgress *progress = nullptr);

} // namespace listsearch
