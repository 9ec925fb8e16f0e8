#include "capture/savefile_writer.h"

#include "capture/savefile_format.h"

#include <pcap/pcap.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace capture {

namespace {
using savefile::kFileHeaderSize;
using savefile::kRecordHeaderSize;

int errnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}
} // namespace

int openWorkingFile(const FilePlace &place, int *error)
{
    // Readable too, to find the last whole record after a failure.
    const int fd = createPrivateFile(place);
    if (fd < 0) {
        *error = errnoOr(EIO);
        return -1;
    }
    if (!isWritableRegularFile(fd)) {
        *error = EINVAL;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isWritableRegularFile(int descriptor)
{
    struct stat st
    {
    };
    const int flags = fcntl(descriptor, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) == O_RDWR && fstat(descriptor, &st) == 0
        && S_ISREG(st.st_mode);
}

std::unique_ptr<SavefileWriter> SavefileWriter::open(pcap_t *handle, const FilePlace &place, int *error)
{
    const int fd = openWorkingFile(place, error);
    return fd < 0 ? nullptr : adopt(handle, fd, error);
}

std::unique_ptr<SavefileWriter> SavefileWriter::adopt(pcap_t *handle, int fd, int *error)
{
    if (!isWritableRegularFile(fd)) {
        *error = EINVAL;
        ::close(fd);
        return nullptr;
    }
    FILE *stream = fdopen(fd, "wb");
    if (!stream) {
        *error = errnoOr(ENOMEM);
        ::close(fd);
        return nullptr;
    }
    setvbuf(stream, nullptr, _IOFBF, kWriterBufferBytes);
    pcap_dumper_t *dumper = pcap_dump_fopen(handle, stream);
    if (!dumper) {
        *error = EIO;
        fclose(stream);
        return nullptr;
    }
    auto writer = std::unique_ptr<SavefileWriter>(new SavefileWriter(dumper, stream));
    // The file header sits in the buffer like any record.
    writer->m_bytes = kFileHeaderSize;
    return writer;
}

SavefileWriter::SavefileWriter(pcap_dumper_t *dumper, FILE *stream)
    : m_dumper(dumper)
    , m_stream(stream)
{ }

SavefileWriter::~SavefileWriter()
{
    if (m_stream)
        fclose(m_stream);
}

void SavefileWriter::fail(int error)
{
    if (m_error == 0)
        m_error = error;
}

bool SavefileWriter::write(const pcap_pkthdr *header, const unsigned char *data)
{
    if (m_error != 0)
        return false;
    errno = 0;
    pcap_dump(reinterpret_cast<u_char *>(m_dumper), header, data);
    // pcap_dump reports nothing; the stream remembers a failed write.
    if (ferror_unlocked(m_stream)) {
        fail(errnoOr(EIO));
        return false;
    }
    ++m_records;
    m_bytes += kRecordHeaderSize + header->caplen;
    return true;
}

bool SavefileWriter::flush()
{
    if (m_error != 0)
        return false;
    errno = 0;
    if (pcap_dump_flush(m_dumper) != 0) {
        fail(errnoOr(EIO));
        return false;
    }
    m_flushedRecords = m_records;
    m_flushedBytes = m_bytes;
    return true;
}

bool SavefileWriter::close()
{
    if (!m_stream)
        return m_error == 0;
    flush();
    // The dumper is its stream; closing the stream ourselves is the only way
    // to see fclose's result, which pcap_dump_close throws away. A second
    // descriptor outlives it to cut the file back after a failure.
    const int spare = fcntl(fileno(m_stream), F_DUPFD_CLOEXEC, 0);
    errno = 0;
    if (fclose(m_stream) != 0)
        fail(errnoOr(EIO));
    m_stream = nullptr;
    m_dumper = nullptr;
    if (spare < 0) {
        fail(errnoOr(EMFILE));
        return false;
    }
    if (m_error != 0) {
        // A failed write can leave half a record at the end: keep only
        // whole ones, so the file reads as a capture and the count is true.
        // If the cut fails too, readers still stop before the broken record,
        // so the count stays what they find.
        const WholeRecords whole = countWholeRecords(spare);
        if (whole.end >= kFileHeaderSize)
            (void)ftruncate(spare, off_t(whole.end));
        m_records = whole.count;
    }
    ::close(spare);
    return m_error == 0;
}

WholeRecords countWholeRecords(int descriptor)
{
    WholeRecords whole;
    struct stat st
    {
    };
    if (fstat(descriptor, &st) != 0 || std::uint64_t(st.st_size) < kFileHeaderSize)
        return whole;
    const std::uint64_t size = std::uint64_t(st.st_size);
    std::uint64_t offset = kFileHeaderSize;
    unsigned char header[kRecordHeaderSize];
    // Only this program writes the file, in host byte order.
    while (size - offset >= kRecordHeaderSize
        && pread(descriptor, header, sizeof header, off_t(offset)) == ssize_t(sizeof header)) {
        std::uint32_t captured;
        std::memcpy(&captured, header + 8, 4);
        if (size - offset - kRecordHeaderSize < captured)
            break;
        offset += kRecordHeaderSize + captured;
        ++whole.count;
    }
    whole.end = offset;
    return whole;
}

} // namespace capture
