#include "capture/capture_file.h"

#include <pcap/pcap.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "capture/savefile_format.h"

namespace capture {

namespace {
using savefile::kFileHeaderSize;
using savefile::kMagicMicros;
using savefile::kMagicNanos;
using savefile::kRecordHeaderSize;
// libpcap refuses records longer than this for Ethernet and most link types.
constexpr std::uint32_t kMaximumSnapLength = 262144;

std::uint32_t load32(const std::uint8_t *p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The DLT value libpcap reads a classic header's link type as: the value a
// file stores (LINKTYPE) differs from libpcap's (DLT) for a few types, raw
// IP's 101 and 12 among them. libpcap reads just the header here; when it
// refuses, the stored value stands.
int dltOfClassicHeader(const std::uint8_t *stored, int linkType)
{
    std::uint8_t header[kFileHeaderSize];
    std::memcpy(header, stored, sizeof header);
    FILE *memory = fmemopen(header, sizeof header, "rb");
    if (!memory)
        return linkType;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t *handle = pcap_fopen_offline(memory, error);
    if (!handle) {
        std::fclose(memory);
        return linkType;
    }
    const int dlt = pcap_datalink(handle);
    pcap_close(handle); // closes memory too
    return dlt;
}

// The other way: the LINKTYPE value a savefile header stores for the link
// type of handle, as libpcap's own writer puts it there.
std::uint32_t storedLinkType(pcap_t *handle, int dlt)
{
    char *text = nullptr;
    std::size_t size = 0;
    FILE *memory = open_memstream(&text, &size);
    pcap_dumper_t *dumper = memory ? pcap_dump_fopen(handle, memory) : nullptr;
    if (dumper)
        pcap_dump_close(dumper); // closes memory too
    else if (memory)
        std::fclose(memory);
    std::uint32_t linkType = std::uint32_t(dlt);
    if (text && size == kFileHeaderSize)
        std::memcpy(&linkType, text + 20, sizeof linkType);
    std::free(text);
    return linkType;
}
} // namespace

CaptureFile::~CaptureFile()
{
    if (m_mapping)
        munmap(m_mapping, m_size);
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

std::shared_ptr<const CaptureFile> CaptureFile::open(
    const std::string &path, std::string *error)
{
    std::shared_ptr<CaptureFile> file(new CaptureFile);
    // Non-blocking: a FIFO planted at the path must not hold the reader forever.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = path + ": not a regular file";
        return nullptr;
    }
    bool classic = false;
    if (std::uint64_t(st.st_size) >= kFileHeaderSize) {
        std::uint8_t header[kFileHeaderSize];
        if (pread(fd, header, sizeof header, 0) == ssize_t(sizeof header)) {
            std::uint32_t magic = load32(header);
            std::uint32_t swappedMagic = __builtin_bswap32(magic);
            if (magic == kMagicMicros || magic == kMagicNanos) {
                classic = true;
            } else if (swappedMagic == kMagicMicros || swappedMagic == kMagicNanos) {
                classic = true;
                file->m_swapped = true;
            }
            if (classic) {
                file->m_nanoseconds = (file->m_swapped ? swappedMagic : magic) == kMagicNanos;
                std::uint16_t major;
                std::uint16_t minor;
                std::memcpy(&major, header + 4, 2);
                std::memcpy(&minor, header + 6, 2);
                if (file->m_swapped) {
                    major = __builtin_bswap16(major);
                    minor = __builtin_bswap16(minor);
                }
                // Only 2.4, what libpcap writes, is read in place. libpcap
                // swaps the two length fields of older versions (always
                // before 2.3, when they look swapped in 2.3) and refuses
                // newer ones: it decides those, through the slow path.
                classic = major == 2 && minor == 4;
            }
        }
    }
    if (classic) {
        void *map = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            if (error)
                *error = path + ": " + std::strerror(errno);
            ::close(fd);
            return nullptr;
        }
        file->m_descriptor = fd;
        file->m_mapping = map;
        file->m_data = static_cast<const std::uint8_t *>(map);
        file->m_size = std::uint64_t(st.st_size);
        file->m_classic = true;
        file->m_snapLength = file->field(file->m_data + 16);
        file->m_linkType
            = dltOfClassicHeader(file->m_data, int(file->field(file->m_data + 20) & 0x03FFFFFF));
        file->m_link = decode::linkTypeOfDlt(file->m_linkType);
        file->m_maxCaptured = kMaximumSnapLength;
        file->m_shownLimit = (file->m_snapLength == 0 || file->m_snapLength > kMaximumSnapLength)
                ? kMaximumSnapLength
                : file->m_snapLength;
        return file;
    }
    // The copy is in host order with microsecond stamps, whatever the header said.
    file->m_swapped = false;
    file->m_nanoseconds = false;
    if (!file->loadThroughLibpcap(fd, path, error))
        return nullptr;
    return file;
}

// Reads every packet through libpcap into a classic-layout copy in host order.
bool CaptureFile::loadThroughLibpcap(int fd, const std::string &path, std::string *error)
{
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    // The descriptor already checked as a regular file (close-on-exec, so
    // programs started meanwhile do not inherit it); libpcap closes it with
    // the handle.
    FILE *stream = fdopen(fd, "rb");
    if (!stream) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    pcap_t *handle = pcap_fopen_offline(stream, errbuf);
    if (!handle) {
        std::fclose(stream);
        if (error)
            *error = path + ": " + errbuf;
        return false;
    }
    m_linkType = pcap_datalink(handle);
    m_link = decode::linkTypeOfDlt(m_linkType);
    m_snapLength = std::uint32_t(pcap_snapshot(handle));
    m_maxCaptured = 0xFFFFFFFF;
    m_shownLimit = 0xFFFFFFFF;
    m_owned.resize(kFileHeaderSize);
    // A header as a classic file of these packets has it: copies of the
    // header (Save Displayed Packets As) are such files.
    const std::uint32_t header[]
        = { kMagicMicros, 0x00040002, 0, 0, m_snapLength, storedLinkType(handle, m_linkType) };
    std::memcpy(m_owned.data(), header, sizeof header);
    pcap_pkthdr *hdr = nullptr;
    const u_char *data = nullptr;
    while (pcap_next_ex(handle, &hdr, &data) >= 0) {
        const std::uint32_t record[] = { std::uint32_t(hdr->ts.tv_sec), std::uint32_t(hdr->ts.tv_usec),
                                         hdr->caplen, hdr->len };
        const std::uint8_t *r = reinterpret_cast<const std::uint8_t *>(record);
        m_owned.insert(m_owned.end(), r, r + sizeof record);
        m_owned.insert(m_owned.end(), data, data + hdr->caplen);
    }
    pcap_close(handle);
    m_data = m_owned.data();
    m_size = m_owned.size();
    return true;
}

bool CaptureFile::headerFits(std::uint64_t offset) const
{
    return offset >= m_firstRecord && offset <= m_size && m_size - offset >= kRecordHeaderSize;
}

std::uint64_t CaptureFile::recordSize(const std::uint8_t *p, std::uint64_t offset) const
{
    const std::uint32_t captured = field(p + 8);
    if (captured > m_maxCaptured || m_size - offset - kRecordHeaderSize < captured)
        return 0;
    return kRecordHeaderSize + captured;
}

bool CaptureFile::rawHeaderAt(std::uint64_t offset, RawRecordHeader &out) const
{
    if (!headerFits(offset))
        return false;
    const std::uint8_t *p = m_data + offset;
    out.seconds = field(p);
    out.fraction = field(p + 4);
    out.capturedLength = field(p + 8);
    out.wireLength = field(p + 12);
    return recordSize(p, offset) != 0;
}

bool CaptureFile::recordAt(std::uint64_t offset, decode::PacketRecord &out) const
{
    return headerFits(offset) && decodeRecord(m_data + offset, offset, out);
}

bool CaptureFile::decodeRecord(const std::uint8_t *p, std::uint64_t offset, decode::PacketRecord &out) const
{
    const std::uint64_t size = recordSize(p, offset);
    if (size == 0)
        return false;
    const std::uint32_t captured = std::uint32_t(size - kRecordHeaderSize);
    out.seconds = std::int32_t(field(p));
    const std::uint32_t fraction = field(p + 4);
    out.micros = m_nanoseconds ? fraction / 1000 : fraction;
    out.nanosAfterMicros = m_nanoseconds ? std::uint16_t(fraction % 1000) : 0;
    // Like libpcap, bytes beyond the file's snapshot length are skipped, not shown.
    out.capturedLength = std::min(captured, m_shownLimit);
    out.wireLength = field(p + 12);
    out.bytes = p + kRecordHeaderSize;
    out.link = m_link;
    return true;
}

namespace {
// A pass makes a reader for every run of a few thousand packets: its window
// is kept for the thread's next reader, not given back to the system and
// faulted in afresh each time.
thread_local std::vector<std::uint8_t> t_spareWindow;
} // namespace

SequentialReader::SequentialReader(const CaptureFile &file, OnFailedRead onFailedRead)
    : m_file(file), m_useMapping(onFailedRead == OnFailedRead::UseMapping), m_buffer(std::move(t_spareWindow))
{
    t_spareWindow = {};
}

SequentialReader::~SequentialReader()
{
    if (m_buffer.capacity() > t_spareWindow.capacity())
        t_spareWindow = std::move(m_buffer);
}

bool SequentialReader::recordAt(std::uint64_t offset, decode::PacketRecord &out)
{
    const CaptureFile &file = m_file;
    if (file.m_descriptor < 0) // an in-memory copy: nothing to gain
        return file.recordAt(offset, out);
    if (!file.headerFits(offset))
        return false;
    if (!holds(offset, kRecordHeaderSize) && !fill(offset, kRecordHeaderSize))
        return m_useMapping && file.recordAt(offset, out); // the read failed: the mapping still answers
    const std::uint64_t size = file.recordSize(m_buffer.data() + (offset - m_start), offset);
    if (size == 0)
        return false;
    if (!holds(offset, size) && !fill(offset, size))
        return m_useMapping && file.recordAt(offset, out);
    return file.decodeRecord(m_buffer.data() + (offset - m_start), offset, out);
}

std::uint64_t SequentialReader::stepOver(std::uint64_t offset)
{
    const CaptureFile &file = m_file;
    if (file.m_descriptor < 0)
        return file.stepOver(offset);
    if (!file.headerFits(offset))
        return 0;
    if (!holds(offset, kRecordHeaderSize) && !fill(offset, kRecordHeaderSize))
        return m_useMapping ? file.stepOver(offset) : 0;
    const std::uint64_t size = file.recordSize(m_buffer.data() + (offset - m_start), offset);
    return size ? offset + size : 0;
}

std::span<const std::uint8_t> SequentialReader::storedRecordAt(std::uint64_t offset)
{
    const CaptureFile &file = m_file;
    if (!file.headerFits(offset))
        return {};
    // A failed read leaves the answer to the mapping, as recordAt does.
    const bool buffered = file.m_descriptor >= 0 && (holds(offset, kRecordHeaderSize) || fill(offset, kRecordHeaderSize));
    if (!buffered && file.m_descriptor >= 0 && !m_useMapping)
        return {};
    const std::uint8_t *header = buffered ? m_buffer.data() + (offset - m_start) : file.m_data + offset;
    const std::uint64_t size = file.recordSize(header, offset);
    if (size == 0)
        return {};
    if (buffered && (holds(offset, size) || fill(offset, size)))
        return { m_buffer.data() + (offset - m_start), size };
    if (buffered && !m_useMapping)
        return {};
    return { file.m_data + offset, size };
}

bool SequentialReader::fill(std::uint64_t offset, std::uint64_t length)
{
    // A window of a few hundred records: large enough that the calls cost
    // little, small enough to stay in the processor's cache.
    constexpr std::uint64_t kWindow = std::uint64_t(1) << 20;
    const std::uint64_t want = std::min(std::max(kWindow, length), m_file.m_size - offset);
    if (m_buffer.size() < want)
        m_buffer.resize(want);
    std::uint64_t got = 0;
    while (got < want) {
        const ssize_t n = pread(m_file.m_descriptor, m_buffer.data() + got, want - got, off_t(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::uint64_t(n);
    }
    m_start = offset;
    m_filled = got;
    return got >= length;
}

std::uint64_t CaptureFile::stepOver(std::uint64_t offset) const
{
    if (!headerFits(offset))
        return 0;
    const std::uint64_t size = recordSize(m_data + offset, offset);
    if (size == 0)
        return 0;
    const std::uint64_t after = offset + size;
    // Each record's place depends on the one before, so a walk waits on
    // memory at every step; ask for the bytes a page ahead meanwhile, as far
    // ahead as this step moves the walk.
    constexpr std::uint64_t kPrefetchDistance = 4096;
    const std::uint64_t ahead = std::min(after, m_size - std::min(m_size, kPrefetchDistance));
    for (std::uint64_t at = offset; at < ahead; at += 64)
        __builtin_prefetch(m_data + at + kPrefetchDistance);
    return after;
}

bool CaptureFile::next(std::uint64_t &offset, decode::PacketRecord &out) const
{
    if (!recordAt(offset, out))
        return false;
    offset = stepOver(offset);
    return true;
}

std::vector<std::uint64_t> CaptureFile::recordOffsets() const
{
    std::vector<std::uint64_t> offsets;
    offsets.reserve(std::size_t(m_size / 128));
    forEachOffsetBatch([&offsets](const std::uint64_t *batch, std::size_t count, std::uint64_t) {
        offsets.insert(offsets.end(), batch, batch + count);
        return true;
    });
    offsets.shrink_to_fit();
    return offsets;
}

std::uint64_t CaptureFile::countRecords() const
{
    std::uint64_t count = 0;
    SequentialReader reader(*this);
    for (std::uint64_t offset = m_firstRecord; (offset = reader.stepOver(offset)) != 0;)
        ++count;
    return count;
}

} // namespace capture
