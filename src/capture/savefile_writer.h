// The working capture file as the capture thread writes it: every write,
// flush and close checked, and after a failure the file cut back to the
// packets it holds whole, so the count shown is the count on disk.
#pragma once

#include "capture/working_folder.h"

#include <cstdint>
#include <memory>
#include <string>

#include <cstdio>

typedef struct pcap pcap_t;
typedef struct pcap_dumper pcap_dumper_t;
struct pcap_pkthdr;

namespace capture {

// The writer's buffer: large writes keep the capture thread out of the kernel
// between reads. Records in it are counted as written, not yet as flushed.
inline constexpr std::size_t kWriterBufferBytes = 1024 * 1024;

class SavefileWriter
{
public:
    // Opens the writer for handle's link type on place, creating or emptying
    // the file with mode 0600. A symbolic link or anything but a regular file
    // there is refused, so the capture never writes through a link someone
    // else planted nor waits on a pipe. Null on failure, with the errno in *error.
    static std::unique_ptr<SavefileWriter> open(pcap_t *handle, const FilePlace &place, int *error);
    // The same on a file someone else opened: descriptor must be a regular
    // file open for reading and writing (reading finds the last whole record
    // after a failure). The writer takes the descriptor over, also on failure.
    static std::unique_ptr<SavefileWriter> adopt(pcap_t *handle, int descriptor, int *error);
    // Closes the file if close() was not called; failures are then ignored.
    ~SavefileWriter();
    SavefileWriter(const SavefileWriter &) = delete;
    SavefileWriter &operator=(const SavefileWriter &) = delete;

    // Appends one record. False from the first failure on (the record may be
    // partly written); nothing more is written after it.
    bool write(const pcap_pkthdr *header, const unsigned char *data);
    // Hands everything written so far to the file. False on failure.
    bool flush();
    // Flushes and closes the file. False when any step failed; the file then
    // ends after its last whole record.
    bool close();

    bool failed() const { return m_error != 0; }
    // The errno of the first failure, 0 while none.
    int error() const { return m_error; }
    // Records handed to write() that reached the file: all of them until a
    // failure, and after close() on a failure the whole records on disk.
    std::uint64_t records() const { return m_records; }
    // The file's bytes once everything handed to write() is in it, header included.
    std::uint64_t bytes() const { return m_bytes; }
    // Records and bytes known to be in the file since the last successful flush().
    std::uint64_t flushedRecords() const { return m_flushedRecords; }
    std::uint64_t flushedBytes() const { return m_flushedBytes; }

private:
    SavefileWriter(pcap_dumper_t *dumper, FILE *stream);
    void fail(int error);

    pcap_dumper_t *m_dumper = nullptr;
    FILE *m_stream = nullptr;
    int m_error = 0;
    std::uint64_t m_records = 0;
    std::uint64_t m_bytes = 0;
    std::uint64_t m_flushedRecords = 0;
    std::uint64_t m_flushedBytes = 0;
};

// Creates or empties the working file at place with mode 0600 for reading and
// writing, close-on-exec. A symbolic link or anything but a regular file
// there is refused, so the capture never writes through a link someone else
// planted nor waits on a pipe. -1 on failure, with the errno in *error.
int openWorkingFile(const FilePlace &place, int *error);

// True when descriptor is a regular file open for reading and writing.
bool isWritableRegularFile(int descriptor);

// The number of whole records in the classic savefile open at descriptor,
// and the offset where the last of them ends (0 when not even the file
// header is whole).
struct WholeRecords
{
    std::uint64_t count = 0;
    std::uint64_t end = 0;
};
WholeRecords countWholeRecords(int descriptor);

} // namespace capture
