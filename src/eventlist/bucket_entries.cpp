#include "eventlist/bucket_entries.h"

#include "capture/parallel_blocks.h"
#include "decode/event_row.h"
#include "eventlist/event_rows.h"

#include <algorithm>
#include <cstring>

namespace rowtext {

namespace {

constexpr std::size_t kColumns = decode::EventColumnCount;

// One row in a bucket: its place among the bucket's rows, its packet and the
// packet's record header, then the first bytes of the frame that the row's
// cells read (decode::rowFrameBytes). The cells are made again from these as
// the bucket is read back: they are about half the bytes of the texts, and
// the texts' bytes, written and read again, bound the whole pass.
struct EntryHead
{
    std::uint32_t row;
    std::uint32_t packet;
    std::int64_t seconds;
    std::uint32_t micros;
    std::uint32_t capturedLength;
    std::uint32_t wireLength;
    std::uint16_t nanosAfterMicros;
    std::uint8_t link; // decode::LinkType
    std::uint8_t stored; // frame bytes that follow, or kUnreadRecord
};
static_assert(sizeof(EntryHead) == 32, "a bucket entry's head is packed by hand");
// The record could not be read: the row's cells are empty.
constexpr std::uint8_t kUnreadRecord = UINT8_MAX;
static_assert(decode::kMostRowFrameBytes < kUnreadRecord);

// The places of a bucket's entries, in the order they were written; false
// when the bucket is not a whole number of entries of its rows.
bool indexEntries(std::string_view entries, std::size_t rows, std::vector<std::uint64_t> &at)
{
    at.clear();
    for (std::size_t pos = 0; pos < entries.size();) {
        EntryHead head;
        if (entries.size() - pos < sizeof head)
            return false;
        std::memcpy(&head, entries.data() + pos, sizeof head);
        const std::size_t stored = head.stored == kUnreadRecord ? 0 : head.stored;
        if (head.row >= rows || stored > head.capturedLength || stored > entries.size() - pos - sizeof head)
            return false;
        at.push_back(pos);
        pos += sizeof head + stored;
    }
    return true;
}


// A frame of a record's captured length whose first bytes are an entry's
// and the rest zeros, as decode::rowFrameBytes allows; all zeros between uses.
class RowFrame
{
public:
    const decode::PacketRecord *of(const EntryHead &head, const char *stored)
    {
        if (head.stored == kUnreadRecord)
            return nullptr;
        if (m_bytes.size() < head.capturedLength)
            m_bytes.resize(head.capturedLength);
        m_stored = head.stored;
        if (m_stored > 0) // an empty frame may have no room at all to copy into
            std::memcpy(m_bytes.data(), stored, m_stored);
        m_record.seconds = head.seconds;
        m_record.micros = head.micros;
        m_record.capturedLength = head.capturedLength;
        m_record.wireLength = head.wireLength;
        m_record.nanosAfterMicros = head.nanosAfterMicros;
        m_record.link = decode::LinkType(head.link);
        m_record.bytes = m_bytes.data();
        return &m_record;
    }
    void clear()
    {
        if (m_stored > 0)
            std::memset(m_bytes.data(), 0, m_stored);
        m_stored = 0;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_stored = 0;
    decode::PacketRecord m_record;
};

// The cells of a bucket's rows, made on every core from its entries (a
// share of them each), taken in the order they were written: that is file
// order in runs, so the packets' seconds mostly repeat and their local time
// is worked out once a second, not once a row. Rows without an entry (they
// show no packet of the file) have empty cells.
void fillCells(
    BucketCells &bucket, std::size_t rows, const decode::TimeBase &time, bool timeFromRowAbove)
{
    if (timeFromRowAbove)
        bucket.times.assign(rows, RowTime {});
    constexpr std::size_t kEntriesAShare = 4096;
    const std::size_t entries = bucket.at.size();
    const std::size_t shares = parallel::shareCount(entries, kEntriesAShare);
    bucket.texts.resize(shares);
    bucket.cells.assign(rows * kColumns, std::string_view());
    parallel::forEachShare(entries, shares, [&](std::size_t begin, std::size_t end, std::size_t share) {
        std::string &text = bucket.texts[share];
        text.clear();
        std::vector<std::size_t> ends((end - begin) * kColumns);
        std::vector<std::uint32_t> rowOf(end - begin);
        RowFrame frame;
        std::string cell;
        for (std::size_t i = begin; i < end; ++i) {
            EntryHead head;
            const char *entry = bucket.entries.data() + bucket.at[i];
            std::memcpy(&head, entry, sizeof head);
            rowOf[i - begin] = head.row;
            const decode::PacketRecord *record = frame.of(head, entry + sizeof head);
            if (timeFromRowAbove && record) // each row its own
                bucket.times[head.row]
                    = RowTime { decode::captureMicros(record->seconds, record->micros),
                          record->capturedLength, true };
            for (std::size_t column = 0; column < kColumns; ++column) {
                if (timeFromRowAbove && column == decode::ColumnTimestamp) {
                    ends[(i - begin) * kColumns + column] = text.size(); // set in row order later
                    continue;
                }
                EventRows::recordCellText(record, head.packet, int(column), cell,
                    column == decode::ColumnTimestamp ? time : decode::TimeBase {});
                text += cell;
                ends[(i - begin) * kColumns + column] = text.size();
            }
            if (record)
                frame.clear();
        }
        // Views once the text has stopped growing.
        std::size_t from = 0;
        for (std::size_t i = 0; i < rowOf.size(); ++i) {
            std::string_view *cells = &bucket.cells[std::size_t(rowOf[i]) * kColumns];
            for (std::size_t column = 0; column < kColumns; ++column) {
                const std::size_t to = ends[i * kColumns + column];
                cells[column] = std::string_view(text).substr(from, to - from);
                from = to;
            }
        }
    });
}

} // namespace

void appendEntry(std::string &out, std::uint32_t row, std::uint32_t packet, const decode::PacketRecord *record)
{
    EntryHead head {};
    head.row = row;
    head.packet = packet;
    head.stored = kUnreadRecord;
    std::size_t stored = 0;
    if (record) {
        head.seconds = record->seconds;
        head.micros = record->micros;
        head.capturedLength = record->capturedLength;
        head.wireLength = record->wireLength;
        head.nanosAfterMicros = record->nanosAfterMicros;
        head.link = std::uint8_t(record->link);
        stored = decode::rowFrameBytes(*record);
        head.stored = std::uint8_t(stored);
    }
    const std::size_t at = out.size();
    out.resize(at + sizeof head + stored);
    std::memcpy(out.data() + at, &head, sizeof head);
    if (record)
        record->reader().copy(0, stored, reinterpret_cast<std::uint8_t *>(out.data() + at + sizeof head));
}

bool makeCells(
    BucketCells &bucket, std::size_t rows, const decode::TimeBase &time, bool timeFromRowAbove)
{
    if (!indexEntries(bucket.entries, rows, bucket.at))
        return false;
    fillCells(bucket, rows, time, timeFromRowAbove);
    return true;
}

void timesFromRowAbove(BucketCells &bucket, RowTime &above)
{
    const std::size_t rows = bucket.times.size();
    std::string &text = bucket.timeTexts;
    text.clear();
    std::vector<std::size_t> ends(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const RowTime &own = bucket.times[row];
        if (own.read) {
            const std::int64_t base = above.read ? above.micros : own.micros;
            decode::appendTimestampCell(text, own.micros / 1000000,
                std::uint32_t(own.micros % 1000000), own.capturedLength,
                decode::TimeBase::since(base));
        }
        ends[row] = text.size();
        above = own;
    }
    // Views once the text has stopped growing.
    std::size_t from = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        bucket.cells[row * kColumns + decode::ColumnTimestamp]
            = std::string_view(text).substr(from, ends[row] - from);
        from = ends[row];
    }
}

} // namespace rowtext
