#include "files/direct_appender.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {
// Writes size bytes of data: 0 or the errno of the write that failed (a
// write that takes nothing is a full disk), with done set to the bytes
// written before it.
int writeAll(int fd, const char *data, std::size_t size, std::size_t &done)
{
    for (done = 0; done < size;) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : ENOSPC;
        done += std::size_t(written);
    }
    return 0;
}
} // namespace

AppendBufferPool::~AppendBufferPool()
{
    for (char *buffer : m_free)
        std::free(buffer);
}

char *AppendBufferPool::take()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_free.empty()) {
            char *buffer = m_free.back();
            m_free.pop_back();
            return buffer;
        }
    }
    return static_cast<char *>(std::aligned_alloc(DirectAppender::kBlockBytes, DirectAppender::kBufferBytes));
}

void AppendBufferPool::give(char *buffer)
{
    std::lock_guard lock(m_mutex);
    try {
        m_free.push_back(buffer);
    } catch (const std::bad_alloc &) {
        std::free(buffer);
    }
}

void AppendBufferRelease::operator()(char *p) const
{
    if (pool)
        pool->give(p);
    else
        std::free(p);
}

DirectAppender::Buffer DirectAppender::newBuffer()
{
    return Buffer(m_pool ? m_pool->take()
                         : static_cast<char *>(std::aligned_alloc(kBlockBytes, kBufferBytes)),
                  AppendBufferRelease { m_pool });
}

DirectAppender::DirectAppender(int fd, AppendBufferPool *pool)
    : m_fd(fd)
    , m_pool(pool)
    , m_flags(::fcntl(fd, F_GETFL))
{
    struct stat st {};
    if (m_flags < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_throughOnly = true;
        return;
    }
    m_toBoundary = (kBlockBytes - std::uint64_t(st.st_size) % kBlockBytes) % kBlockBytes;
}

DirectAppender::~DirectAppender()
{
    waitForWrite();
    if (!m_finished && m_flags >= 0)
        ::fcntl(m_fd, F_SETFL, m_flags);
}

int DirectAppender::writeThrough(std::string_view text)
{
    std::size_t done = 0;
    const int error = writeAll(m_fd, text.data(), text.size(), done);
    if (error == 0)
        m_written += text.size();
    return error;
}

int DirectAppender::append(std::string_view text)
{
    if (m_error)
        return m_error;
    if (m_throughOnly)
        return m_error = writeThrough(text);
    if (m_toBoundary > 0) {
        const std::size_t head = std::min(m_toBoundary, text.size());
        if ((m_error = writeThrough(text.substr(0, head))))
            return m_error;
        m_toBoundary -= head;
        text.remove_prefix(head);
    }
    while (!text.empty()) {
        if (!m_filling) {
            m_filling = newBuffer();
            if (!m_filling)
                return m_error = ENOMEM;
        }
        const std::size_t taken = std::min(text.size(), kBufferBytes - m_used);
        std::memcpy(m_filling.get() + m_used, text.data(), taken);
        m_used += taken;
        text.remove_prefix(taken);
        if (m_used == kBufferBytes && (m_error = sendFullBuffer()))
            return m_error;
    }
    return 0;
}

int DirectAppender::sendFullBuffer()
{
    if (int error = waitForWrite())
        return error;
    std::swap(m_filling, m_sending);
    m_used = 0;
    try {
        m_write = std::async(std::launch::async, [this, data = m_sending.get()] {
            return writeBlocks(data, kBufferBytes);
        });
    } catch (const std::system_error &) {
        // No thread to be had: written here and now.
        const int error = writeBlocks(m_sending.get(), kBufferBytes);
        if (error == 0)
            m_written += kBufferBytes;
        return error;
    }
    return 0;
}

int DirectAppender::waitForWrite()
{
    if (!m_write.valid())
        return 0;
    const int error = m_write.get();
    if (error == 0)
        m_written += kBufferBytes;
    return error;
}

int DirectAppender::writeBlocks(const char *data, std::size_t size)
{
    // The mode is set at the first whole buffer, so a short text never leaves the page cache.
    if (!m_directRefused && !(::fcntl(m_fd, F_GETFL) & O_DIRECT) && ::fcntl(m_fd, F_SETFL, m_flags | O_DIRECT) != 0)
        m_directRefused = true;
    std::size_t done = 0;
    const int error = writeAll(m_fd, data, size, done);
    if (error != EINVAL || m_directRefused)
        return error;
    // The file system takes no direct writes (or not of these blocks): through the page cache then.
    m_directRefused = true;
    if (::fcntl(m_fd, F_SETFL, m_flags) != 0)
        return errno;
    std::size_t rest = 0;
    return writeAll(m_fd, data + done, size - done, rest);
}

int DirectAppender::finish()
{
    if (m_finished)
        return m_error ? m_error : EINVAL;
    m_finished = true;
    const int waited = waitForWrite();
    if (!m_error)
        m_error = waited;
    // The whole blocks of what is left go past the page cache too: a text
    // of a few megabytes (a page of a report) is all in this one buffer.
    const std::size_t whole = m_used / kBlockBytes * kBlockBytes;
    if (!m_error && whole > 0) {
        m_error = writeBlocks(m_filling.get(), whole);
        if (m_error == 0)
            m_written += whole;
    }
    // The end, less than a block, goes through the page cache.
    if (m_flags >= 0 && ::fcntl(m_fd, F_SETFL, m_flags) != 0 && !m_error)
        m_error = errno;
    if (!m_error && m_used > whole)
        m_error = writeThrough(std::string_view(m_filling.get() + whole, m_used - whole));
    m_used = 0;
    return m_error;
}

} // namespace files
