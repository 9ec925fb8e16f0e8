// The widest cell of each column over every row of a capture, found in the
// pass that lists the rows: the columns are then fitted to all rows, not only
// to those on screen.
//
// The widths are sums of per-character advances of the list's font, so the
// pass needs no font of its own and may run on any thread; the cells are
// ASCII, and any other byte counts as the widest character.
#pragma once

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "decode/event_row.h"
#include "decode/packet_record.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The advance of each byte value in the list's font, in 1/64 pixel.
using CharAdvances = std::array<std::uint32_t, 256>;

class WidestCells
{
public:
    WidestCells() = default;
    explicit WidestCells(std::shared_ptr<const CharAdvances> advances);

    // Takes the next packet into account.
    void add(const decode::PacketRecord &packet);
    // Takes the packets at these record offsets, following the ones taken
    // (a pass over the file from its first packet), read through reader.
    void addRecords(capture::SequentialReader &reader, const std::uint64_t *offsets, std::size_t count);

    bool isEmpty() const { return m_packets == 0; }
    std::uint64_t packets() const { return m_packets; }
    // The longest captured length seen (the Timestamp cell's last number).
    std::uint32_t longestCaptured() const { return m_longestCaptured; }
    // The largest microseconds figure seen (more than six digits only in a damaged file).
    std::uint32_t largestMicros() const { return m_largestMicros; }
    // The widest cell of a column after Timestamp, and its width in 1/64 pixel
    // (No. and Timestamp: empty, 0).
    const std::string &widestText(int column) const { return m_text[std::size_t(column)]; }
    std::uint64_t widestAdvance(int column) const { return m_advance[std::size_t(column)]; }

private:
    std::shared_ptr<const CharAdvances> m_advances;
    std::array<std::string, decode::EventColumnCount> m_text;
    std::array<std::uint64_t, decode::EventColumnCount> m_advance {};
    std::uint64_t m_packets = 0;
    std::uint32_t m_longestCaptured = 0;
    std::uint32_t m_largestMicros = 0;
    std::string m_line; // reused for every packet
};

// The walk that finds the widest cells of a listed capture, as quiet work
// after its rows are listed: stopped through its progress, it goes on from
// the batch where it stopped the next time it is run.
class WidestCellsWalk
{
public:
    // Over the first packets of file (the rows listed).
    WidestCellsWalk(std::shared_ptr<const capture::CaptureFile> file, std::uint64_t packets,
        std::shared_ptr<const CharAdvances> advances);

    // Walks on; true when every packet has been taken, false when stopped first.
    bool walk(const capture::JobProgress &progress);

    const std::shared_ptr<const capture::CaptureFile> &file() const { return m_file; }
    WidestCells takeCells() { return std::move(m_cells); }

private:
    std::shared_ptr<const capture::CaptureFile> m_file;
    std::uint64_t m_packets;
    WidestCells m_cells;
    std::uint64_t m_next = 0; // file offset of the next record; 0 before the first
};
