// A long text appended to a file straight to the disk, past the page cache.
// Written through the page cache, every byte of gigabytes is copied once
// more in the kernel, and once the dirty pages reach their limit each write
// waits for the disk in small steps; and a report or the text of Copy All
// Rows is not read again soon, so caching it only pushes out the capture.
// Here whole blocks of the text go out from buffers of their own, on a
// thread of their own while the next buffer fills. What is not a whole block
// (the start, up to the file's first block boundary, and the end) goes
// through the page cache, as all of it does where the file system refuses
// direct writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace files {

// Buffers kept for appenders to many files one after another (the pages of
// a report): a buffer allocated for each, faulted in and given back costs
// more than writing it. Outlives every appender that uses it.
class AppendBufferPool
{
public:
    AppendBufferPool() = default;
    ~AppendBufferPool();
    AppendBufferPool(const AppendBufferPool &) = delete;
    AppendBufferPool &operator=(const AppendBufferPool &) = delete;

    char *take(); // null when memory is short
    void give(char *buffer);

private:
    std::mutex m_mutex;
    std::vector<char *> m_free;
};

// Gives an appender's buffer back to its pool, or frees it.
struct AppendBufferRelease
{
    AppendBufferPool *pool = nullptr;
    void operator()(char *p) const;
};

class DirectAppender
{
public:
    // fd: open for writing and placed at its end (or opened to append); not
    // owned, and left open. Buffers come from pool when one is given.
    explicit DirectAppender(int fd, AppendBufferPool *pool = nullptr);
    // Waits for a write under way.
    ~DirectAppender();
    DirectAppender(const DirectAppender &) = delete;
    DirectAppender &operator=(const DirectAppender &) = delete;

    // 0, or the errno of this write or of an earlier one that failed.
    int append(std::string_view text);
    // Writes what is left and puts the file back in its usual mode: 0 or the
    // errno of the first write that failed. Call once, when every piece is appended.
    int finish();
    // Bytes the file took.
    std::uint64_t written() const { return m_written; }

    // The buffers' size: a whole number of blocks.
    static constexpr std::size_t kBufferBytes = std::size_t(8) << 20;
    static constexpr std::size_t kBlockBytes = 4096;

private:
    using Buffer = std::unique_ptr<char, AppendBufferRelease>;
    Buffer newBuffer();

    int writeThrough(std::string_view text); // through the page cache, here and now
    int sendFullBuffer();
    int waitForWrite();
    int writeBlocks(const char *data, std::size_t size); // on the writing thread, or once it has ended

    const int m_fd;
    AppendBufferPool *const m_pool;
    int m_flags = -1; // the file's own status flags, put back at the end
    bool m_throughOnly = false; // not a regular file: every write through, here and now
    bool m_directRefused = false; // by the file system; the writing thread's own
    std::size_t m_toBoundary = 0; // bytes written through before the first whole block
    Buffer m_filling;
    Buffer m_sending;
    std::size_t m_used = 0;
    std::future<int> m_write;
    int m_error = 0;
    std::uint64_t m_written = 0;
    bool m_finished = false;
};

} // namespace files
