// Read access to a capture file, record by record.
//
// Classic libpcap savefiles (either byte order, micro- or nanosecond stamps)
// are read in place: single records through a mapping of the file, passes
// over many of them with large sequential reads (SequentialReader). A
// packet's place in the file is a plain byte offset.
// Any other file that libpcap reads (pcapng, for one) is read once through
// libpcap into an in-memory copy laid out the same way.
//
// Reading follows libpcap's rules: a record cut short or with an impossible
// captured length ends the file there, keeping the packets before it.
#pragma once

#include "decode/packet_record.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace capture {

class SequentialReader;

// The raw record header fields as stored, in host order.
struct RawRecordHeader
{
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0; // micro- or nanoseconds, see CaptureFile::nanosecondStamps()
    std::uint32_t capturedLength = 0;
    std::uint32_t wireLength = 0;
};

class CaptureFile
{
public:
    // Opens path; on failure returns null and sets error to libpcap's reason.
    // The mapping is not populated up front: passes over the file read it in
    // sequence (SequentialReader), and populating gigabytes holds the
    // process's address space, and with it every other thread's allocations.
    static std::shared_ptr<const CaptureFile> open(const std::string &path, std::string *error);
    ~CaptureFile();
    CaptureFile(const CaptureFile &) = delete;
    CaptureFile &operator=(const CaptureFile &) = delete;

    // Offset of the first record; walking starts here.
    std::uint64_t firstRecordOffset() const { return m_firstRecord; }
    // Reads the record at offset into out and advances offset to the next
    // record. False at the end of the file or at a damaged record.
    bool next(std::uint64_t &offset, decode::PacketRecord &out) const;
    // Reads the record at offset (an offset next() visited).
    bool recordAt(std::uint64_t offset, decode::PacketRecord &out) const;
    bool rawHeaderAt(std::uint64_t offset, RawRecordHeader &out) const;
    // Asks for the record header and first frame bytes at offset (an offset
    // next() visited) ahead of use: a walk by a list of offsets knows the
    // places to come, so it need not wait on memory at every record.
    void prefetchRecord(std::uint64_t offset) const
    {
        if (offset < m_size) {
            __builtin_prefetch(m_data + offset);
            __builtin_prefetch(m_data + offset + 64);
        }
    }

    // The offsets of every record, in file order.
    std::vector<std::uint64_t> recordOffsets() const;

    // Walks the record headers from the first record and hands their offsets
    // to sink(offsets, count, bytesWalked) in batches of at most kOffsetBatch,
    // in file order. The walk stops early when sink returns false. Returns
    // the number of records handed on.
    static constexpr std::size_t kOffsetBatch = 8192;
    template <typename Sink>
    std::uint64_t forEachOffsetBatch(Sink &&sink) const { return forEachOffsetBatchFrom(m_firstRecord, sink); }
    // The same from the record at offset from (an offset the walk gave as the
    // end of a batch), reading only through reader.
    template <typename Sink>
    std::uint64_t forEachOffsetBatchFrom(std::uint64_t from, Sink &&sink, SequentialReader *reader = nullptr) const;
    // The bare walk over the record headers: what the index costs at least.
    std::uint64_t countRecords() const;
    std::uint64_t sizeInBytes() const { return m_size; }

    // The DLT value libpcap gives for the file's link type, and what the
    // decoders make of it (also set in every record read).
    int linkType() const { return m_linkType; }
    decode::LinkType decodedLinkType() const { return m_link; }
    std::uint32_t snapLength() const { return m_snapLength; }
    bool nanosecondStamps() const { return m_nanoseconds; }
    // True when the file was a classic savefile in the opposite byte order.
    bool byteSwapped() const { return m_swapped; }
    // True when the records are the file's own bytes (a classic savefile);
    // false when they were converted from another format.
    bool isClassicSavefile() const { return m_classic; }
    // The 24-byte classic savefile header as stored in the file (classic only).
    const std::uint8_t *fileHeader() const { return m_data; }

private:
    friend class SequentialReader;
    CaptureFile() = default;
    // Whether a whole record header fits at offset.
    bool headerFits(std::uint64_t offset) const;
    // The size (header and bytes) of the record at offset, whose header is
    // at p; 0 for a damaged record.
    std::uint64_t recordSize(const std::uint8_t *p, std::uint64_t offset) const;
    // The record at offset, whose header is at p (and its bytes after it);
    // false at a damaged record.
    bool decodeRecord(const std::uint8_t *p, std::uint64_t offset, decode::PacketRecord &out) const;
    // The offset of the record after the one at offset, or 0 at the end of
    // the file or at a damaged record.
    std::uint64_t stepOver(std::uint64_t offset) const;
    bool loadThroughLibpcap(int fd, const std::string &path, std::string *error);
    // A record header field in the file's byte order; inline, as it is read
    // four times for each of millions of records in a pass.
    std::uint32_t field(const std::uint8_t *p) const
    {
        std::uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return m_swapped ? __builtin_bswap32(v) : v;
    }

    const std::uint8_t *m_data = nullptr;
    std::uint64_t m_size = 0;
    void *m_mapping = nullptr; // mmap'd region, or null
    int m_descriptor = -1; // the mapped file, kept open for SequentialReader
    std::vector<std::uint8_t> m_owned; // converted copy for non-classic files
    std::uint64_t m_firstRecord = 24;
    std::uint32_t m_snapLength = 0;
    std::uint32_t m_maxCaptured = 0; // larger records are damage
    std::uint32_t m_shownLimit = 0; // bytes of a record that are shown
    int m_linkType = 0;
    decode::LinkType m_link = decode::LinkType::Ethernet;
    bool m_nanoseconds = false;
    bool m_swapped = false;
    bool m_classic = false;
};

// Reads records at ascending offsets through large sequential reads of the
// file instead of through the mapping. A pass over most of a large capture
// then runs at the speed of a copy, where touching the mapping record by
// record waits on a page-table walk for every 4 KiB (most of a pass's time
// on a virtual machine). Worth it only when the records asked for lie close
// together; one per thread.
class SequentialReader
{
public:
    // Where a record comes from when reading it fails (the file is shorter
    // than when it was opened, or the disk failed): the mapping, or nowhere
    // (the record is missing). Work nobody waits for, which may still run when
    // the file is taken over, reads only: touching a mapping past a file's end
    // would end the program.
    enum class OnFailedRead { UseMapping, MissRecord };
    explicit SequentialReader(const CaptureFile &file, OnFailedRead onFailedRead = OnFailedRead::UseMapping);
    ~SequentialReader();
    SequentialReader(const SequentialReader &) = delete;
    SequentialReader &operator=(const SequentialReader &) = delete;
    // As CaptureFile::recordAt; out's bytes stay valid until the next call.
    bool recordAt(std::uint64_t offset, decode::PacketRecord &out);
    // The offset of the record after the one at offset, or 0 at the end of
    // the file or at a damaged record.
    std::uint64_t stepOver(std::uint64_t offset);
    // The record at offset (an offset CaptureFile::next visited), header and
    // bytes, exactly as the file stores them; valid until the next call.
    // Empty at a damaged record.
    std::span<const std::uint8_t> storedRecordAt(std::uint64_t offset);
    // As CaptureFile::next.
    bool next(std::uint64_t &offset, decode::PacketRecord &out)
    {
        if (!recordAt(offset, out))
            return false;
        offset = stepOver(offset);
        return true;
    }

private:
    bool holds(std::uint64_t offset, std::uint64_t length) const
    {
        return offset >= m_start && offset - m_start <= m_filled && m_filled - (offset - m_start) >= length;
    }
    bool fill(std::uint64_t offset, std::uint64_t length);

    const CaptureFile &m_file;
    bool m_useMapping;
    std::vector<std::uint8_t> m_buffer;
    std::uint64_t m_start = 0; // file offset of m_buffer[0]
    std::uint64_t m_filled = 0;
};

template <typename Sink>
std::uint64_t CaptureFile::forEachOffsetBatchFrom(std::uint64_t from, Sink &&sink, SequentialReader *given) const
{
    std::uint64_t batch[kOffsetBatch];
    std::size_t filled = 0;
    std::uint64_t walked = 0;
    std::optional<SequentialReader> own;
    SequentialReader &reader = given ? *given : own.emplace(*this);
    for (std::uint64_t offset = from, after; (after = reader.stepOver(offset)) != 0; offset = after) {
        batch[filled++] = offset;
        if (filled == kOffsetBatch) {
            walked += filled;
            filled = 0;
            if (!sink(static_cast<const std::uint64_t *>(batch), kOffsetBatch, after))
                return walked;
        }
    }
    if (filled) {
        walked += filled;
        sink(static_cast<const std::uint64_t *>(batch), filled, m_size);
    }
    return walked;
}

} // namespace capture
