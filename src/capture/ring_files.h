// A ring of capture files in the working folder: records go to the newest
// file; once it would grow past its size a new one begins, and the oldest
// files go until the closed ones hold no more than the ring's size. So the
// folder never holds more than the ring plus one file. At the end the
// files, joined in order, become the working capture (joinRingFiles).
#pragma once

#include "capture/capture_limits.h"
#include "capture/savefile_writer.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace capture {

// The ring's files are kRingFilePrefix, ten digits from 0000000001, ".cap":
// enough for files of a megabyte at a gigabit for years, and the names sort
// as the numbers do.
inline constexpr char kRingFilePrefix[] = "pcapture-ring-";
inline constexpr std::uint64_t kMaxRingFileNumber = 9999999999;
std::string ringFileName(std::uint64_t number);

class RingFiles
{
public:
    // The first file of the ring in folder (a descriptor that outlives the
    // ring; folderPath for messages). Null with the errno in *error.
    static std::unique_ptr<RingFiles> start(pcap_t *handle, int folder, const std::string &folderPath,
                                            const CaptureLimits &limits, int *error);
    ~RingFiles();

    // Appends a record, beginning a new file first when it would not fit.
    bool write(const pcap_pkthdr *header, const unsigned char *data);
    bool flush();
    // Closes the newest file. False when any step failed.
    bool close();
    bool failed() const { return m_error != 0; }
    int error() const { return m_error; }

    // Records written in all; records and file bytes in the files kept.
    std::uint64_t captured() const { return m_captured; }
    std::uint64_t kept() const;
    std::uint64_t keptBytes() const;
    // The newest file's number, and the bytes of it flushed (whole records).
    std::uint64_t newestFile() const { return m_number; }
    std::uint64_t newestFlushedBytes() const;

private:
    RingFiles(pcap_t *handle, int folder, std::string folderPath, const CaptureLimits &limits);
    bool begin(); // the next file
    void fail(int error);

    struct Closed
    {
        std::string name;
        std::uint64_t records = 0;
        std::uint64_t bytes = 0;
    };
    pcap_t *m_handle;
    int m_folder;
    std::string m_folderPath;
    std::uint64_t m_fileBytes;
    std::uint64_t m_closedFilesKept;
    std::unique_ptr<SavefileWriter> m_current;
    std::uint64_t m_number = 0;
    std::deque<Closed> m_closed;
    std::uint64_t m_captured = 0;
    int m_error = 0;
};

// A ring file (name) of folder opened for reading when it is this user's
// regular file, not a link, at least a file header long; else -1.
int openOwnRingFile(int folder, const std::string &name);

// Joins the ring files in folder, in order, into the working file open at
// output (emptied first), then removes them. Only this user's regular files
// that are not links are joined; others are left alone. True when every
// step worked; the working file then holds the kept records whole.
bool joinRingFiles(int folder, int output);
// True when folder holds ring files.
bool hasRingFiles(int folder);
// Removes the ring files in folder (a capture that never got going).
void removeRingFiles(int folder);

} // namespace capture
