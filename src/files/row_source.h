// The event list as the report and the clipboard commands read it: header
// texts and cell texts in the list's current order. Texts are single-byte
// (windows-1252) text, exactly as they go into the report or the clipboard.
#pragma once

#include "capture/parallel_blocks.h"
#include "capture/working_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace capture {
class JobProgress;
}

namespace files {

// Rows whose texts are made at once, in file order, before they are written
// in row order: a bounded amount of text however long the list.
inline constexpr int kTextBlockRows = 1 << 18;

// Takes the cell texts of the count rows from first (row by row, column by
// column; valid during the call); 0 to go on, else an errno that ends the pass.
using RowBlockTaker = std::function<int(int first, int count, const std::vector<std::string_view> &cells)>;

// Where a text made from many rows goes, piece by piece: 0 or an errno.
using TextSink = std::function<int(std::string_view)>;

// Room made once at the end of a text, filled piece by piece: millions of
// rows of short cells go into a report or a copy, and an append per piece
// (a check for room, a call to copy a few bytes) costs more than the piece.
// Fixed pieces known to the compiler are copied in place.
class TextRoom
{
public:
    TextRoom(std::string &text, std::size_t bytes)
    {
        const std::size_t at = text.size();
        text.resize(at + bytes);
        m_at = text.data() + at;
    }
    void put(std::string_view piece)
    {
        if (piece.empty())
            return; // an empty cell may have no bytes at all to copy from
        std::memcpy(m_at, piece.data(), piece.size());
        m_at += piece.size();
    }

private:
    char *m_at;
};

// The texts of a block's rows, made on every core piece by piece, a share of
// a piece's rows each, and handed on to a sink in row order on a thread of
// its own while the next piece's are made: a report of a long list is
// gigabytes of text, and one core making it, or the disk waiting while it is
// made, halves its speed.
// Where a text made from many rows is broken into parts (the pages of a
// report): before each row whose number is a whole multiple of every (not
// the first row), at(row) is called between the text of the rows before it
// and its own, in order with the sink's calls; 0 to go on, else an errno.
struct TextBreaks
{
    std::size_t every = 0; // 0: never
    std::function<int(std::size_t row)> at;
};

class RowTextShares
{
public:
    explicit RowTextShares(const TextSink &sink, capture::JobProgress *progress, TextBreaks breaks = {})
        : m_sink(sink), m_progress(progress), m_breaks(std::move(breaks)) { }
    // Waits for a piece still being handed on.
    ~RowTextShares() { finish(); }
    RowTextShares(const RowTextShares &) = delete;
    RowTextShares &operator=(const RowTextShares &) = delete;

    // Makes the texts of the rows whose cells are given, columns cells a row,
    // the first of them row firstRow of the list, to be handed on after text
    // (what comes before them; empty afterwards);
    // appendRow(std::string &out, const std::string_view *rowCells) appends
    // one row's text. 0, or the result of a piece before when it failed,
    // or ECANCELED when cancelled through progress (a write may wait for the
    // disk when memory is short: a cancel ends the text between two shares).
    template <typename AppendRow>
    int handOn(std::size_t firstRow, const std::vector<std::string_view> &cells, std::size_t columns,
        std::string &text, AppendRow appendRow)
    {
        const std::size_t rows = columns ? cells.size() / columns : 0;
        // In pieces of a few rows a core, so that two pieces' texts, not two
        // blocks', are held at once.
        const std::size_t pieceRows = kRowsAShare * parallel::threadCount();
        for (std::size_t first = 0; first < rows; first += pieceRows) {
            Piece &piece = m_pieces[m_next];
            m_next ^= 1;
            piece.before.swap(text);
            text.clear();
            const std::size_t count = std::min(pieceRows, rows - first);
            const std::size_t shares = parallel::shareCount(count, kRowsAShare);
            piece.shares.resize(shares);
            parallel::forEachShare(count, shares, [&](std::size_t begin, std::size_t end, std::size_t share) {
                Share &out = piece.shares[share];
                out.text.clear();
                out.breaks.clear();
                std::size_t nextBreak = firstBreakFrom(firstRow + first + begin);
                for (std::size_t row = first + begin; row < first + end; ++row) {
                    if (firstRow + row == nextBreak) {
                        out.breaks.push_back({ out.text.size(), nextBreak });
                        nextBreak += m_breaks.every;
                    }
                    appendRow(out.text, &cells[row * columns]);
                }
            });
            if (int error = handOnLater(piece))
                return error;
        }
        return 0;
    }
    // Waits for the last piece: 0 or the first failure. Call it before
    // anything after the rows goes to the sink.
    int finish();

private:
    struct Break
    {
        std::size_t at; // in the share's text
        std::size_t row;
    };
    struct Share
    {
        std::string text;
        std::vector<Break> breaks;
    };
    struct Piece
    {
        std::string before;
        std::vector<Share> shares; // kept, with their room, for the piece after next
    };
    // The first row from row on before which the text breaks; none: past every row.
    std::size_t firstBreakFrom(std::size_t row) const
    {
        if (m_breaks.every == 0)
            return SIZE_MAX;
        const std::size_t next = (row + m_breaks.every - 1) / m_breaks.every * m_breaks.every;
        return next == 0 ? m_breaks.every : next;
    }
    // Fewer rows than this are made on one core: threads cost more than they save.
    static constexpr std::size_t kRowsAShare = 8192;
    int handOnLater(const Piece &piece);
    int handOnNow(const Piece &piece);

    const TextSink &m_sink;
    capture::JobProgress *m_progress;
    const TextBreaks m_breaks;
    Piece m_pieces[2];
    int m_next = 0;
    std::future<int> m_handing;
    int m_error = 0;
};

// Hands blocks to a taker on a thread of its own, one block at a time in
// order, so the next block's texts are made while this one is taken. The
// cells handed must stay as they are until the next hand() or finish()
// returns.
class OverlappedTaker
{
public:
    // No block is started once progress is cancelled.
    OverlappedTaker(const RowBlockTaker &take, const capture::JobProgress *progress)
        : m_take(take), m_progress(progress) { }
    // Waits for a block still being taken.
    ~OverlappedTaker() { finish(); }
    OverlappedTaker(const OverlappedTaker &) = delete;
    OverlappedTaker &operator=(const OverlappedTaker &) = delete;

    // Waits for the block before, then starts taking this one: 0, or the
    // result of the block before when it failed, or ECANCELED when cancelled
    // meanwhile (this one is not taken then).
    int hand(int first, int count, const std::vector<std::string_view> &cells);
    // Waits for the last block: 0 or the first failure.
    int finish();

private:
    const RowBlockTaker &m_take;
    const capture::JobProgress *m_progress;
    std::future<int> m_taking;
    int m_error = 0;
};

class RowSource
{
public:
    virtual ~RowSource() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;
    virtual std::string headerText(int column) const = 0;
    // Replaces out with the text of one cell; called once per cell, so a
    // buffer reused across calls saves an allocation per cell.
    virtual void cellText(int row, int column, std::string &out) const = 0;
    // Replaces cells with the texts of the count rows from first, row by row
    // and in each row column by column: the way to read many rows, which a
    // list of a file's packets makes in file order whatever its row order.
    // Strings already in cells are reused. False when cancelled through
    // progress. This one asks cellText for each cell.
    virtual bool rowsCellTexts(int first, int count, std::vector<std::string> &cells,
        capture::JobProgress *progress) const;
    // Hands the cell texts of every row to take, in row order, in blocks of
    // rows (kTextBlockRows here); sets progress's total and done. 0 when
    // every block was taken, ECANCELED when cancelled through progress, else
    // take's result or the errno of a failed temporary file. Temporary files
    // (a list larger than memory, out of file order) go in scratch's folder,
    // removed before this returns. This one reads blocks by rowsCellTexts.
    virtual int forEachRowBlock(const RowBlockTaker &take, const capture::FilePlace &scratch,
        capture::JobProgress *progress) const;
};

} // namespace files
