#include "files/row_source.h"

#include "capture/job_progress.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

namespace files {

bool RowSource::rowsCellTexts(int first, int count, std::vector<std::string> &cells,
    capture::JobProgress *progress) const
{
    constexpr int kRowsBetweenChecks = 4096;
    const int columns = columnCount();
    // A negative count counts as 0 before the cast, which would otherwise make it a huge size.
    cells.resize(std::size_t(count > 0 ? count : 0) * std::size_t(columns > 0 ? columns : 0));
    std::size_t at = 0;
    for (int row = first; row < first + count; ++row) {
        if ((row - first) % kRowsBetweenChecks == 0 && capture::cancelRequested(progress))
            return false;
        for (int column = 0; column < columns; ++column)
            cellText(row, column, cells[at++]);
    }
    return true;
}

int RowTextShares::handOnNow(const Piece &piece)
{
    if (int error = piece.before.empty() ? 0 : m_sink(piece.before))
        return error;
    for (const Share &share : piece.shares) {
        if (capture::cancelRequested(m_progress))
            return ECANCELED;
        const std::string_view text = share.text;
        std::size_t from = 0;
        for (const Break &at : share.breaks) {
            if (int error = at.at == from ? 0 : m_sink(text.substr(from, at.at - from)))
                return error;
            if (int error = m_breaks.at(at.row))
                return error;
            from = at.at;
        }
        if (int error = from == text.size() ? 0 : m_sink(text.substr(from)))
            return error;
    }
    return 0;
}

int RowTextShares::handOnLater(const Piece &piece)
{
    if (int error = finish())
        return error;
    if (capture::cancelRequested(m_progress))
        return ECANCELED;
    try {
        m_handing = std::async(std::launch::async, [this, &piece] { return handOnNow(piece); });
    } catch (const std::system_error &) {
        return m_error = handOnNow(piece); // no thread to be had: handed on here, in order all the same
    }
    return 0;
}

int RowTextShares::finish()
{
    if (m_handing.valid())
        m_error = m_handing.get(); // only started when none failed before
    return m_error;
}

int OverlappedTaker::hand(int first, int count, const std::vector<std::string_view> &cells)
{
    // This wait also frees the earlier block's buffer for the caller to refill.
    if (int error = finish())
        return error;
    if (capture::cancelRequested(m_progress))
        return ECANCELED;
    try {
        // cells is captured by reference, not copied: the thread reads the caller's own vector.
        m_taking = std::async(std::launch::async, [this, first, count, &cells] { return m_take(first, count, cells); });
    } catch (const std::system_error &) {
        return m_error = m_take(first, count, cells); // no thread to be had: taken here, in order all the same
    }
    return 0;
}

int OverlappedTaker::finish()
{
    // get() leaves the future invalid, so a second finish(), such as the destructor's, just
    // returns the stored result.
    if (m_taking.valid())
        m_error = m_taking.get(); // only started when none failed before
    return m_error;
}

int RowSource::forEachRowBlock(const RowBlockTaker &take, const capture::FilePlace &,
    capture::JobProgress *progress) const
{
    const int rows = rowCount();
    if (progress)
        progress->setTotal(std::uint64_t(rows > 0 ? rows : 0));
    // Two blocks' texts: one being taken while the next is made. They are
    // millions of strings, which take a while to free: freed on a thread of
    // their own, so a cancel gives the window back without waiting for it.
    struct Cells
    {
        std::vector<std::string> blocks[2];
        ~Cells()
        {
            // If no thread starts, the texts are freed right here; the exception must not leave a
            // destructor.
            try {
                std::thread([first = std::move(blocks[0]), second = std::move(blocks[1])] { }).detach();
            } catch (const std::system_error &) {
            }
        }
    } made;
    std::vector<std::string> (&cells)[2] = made.blocks;
    std::vector<std::string_view> views[2];
    // Declared after the cells and views, so destroyed before them: on an early return its
    // destructor waits for the running take while the texts still exist.
    OverlappedTaker taker(take, progress);
    // 600000 rows make blocks at 0, 262144 and 524288, the last with 75712 rows, in buffers 0, 1
    // and 0.
    for (int first = 0, block = 0; first < rows; first += kTextBlockRows, block ^= 1) {
        const int count = std::min(kTextBlockRows, rows - first);
        if (!rowsCellTexts(first, count, cells[block], progress) || capture::cancelRequested(progress))
            return ECANCELED;
        // The views point into the strings, so they are made anew after each fill.
        views[block].assign(cells[block].begin(), cells[block].end());
        if (int error = taker.hand(first, count, views[block]))
            return error;
        // hand() has waited for the block before, so exactly the rows below first are taken.
        if (progress)
            progress->setDone(std::uint64_t(first));
    }
    if (int error = taker.finish())
        return error;
    if (progress)
        progress->setDone(std::uint64_t(rows > 0 ? rows : 0));
    // A cancel during the last block still counts, even though every row was taken.
    return capture::cancelRequested(progress) ? ECANCELED : 0;
}

} // namespace files
