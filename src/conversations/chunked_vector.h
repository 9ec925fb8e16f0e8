// A vector in chunks of fixed size: growing copies nothing (a vector's
// doubling would hold twice the table for a moment and up to twice its
// size after), and a reader going front to back can give the chunks it has
// passed back at once, so one table can be turned into another without
// holding both whole. The chunks are mapped memory of their own, so a
// chunk given back leaves the process at once rather than waiting in the
// allocator's free lists.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace conversations {

template<typename T, std::size_t ChunkSize = 16384> class ChunkedVector
{
    static_assert(std::is_trivially_destructible_v<T> && std::is_trivially_copyable_v<T>);

public:
    ChunkedVector() = default;
    ChunkedVector(ChunkedVector &&other) noexcept
        : m_chunks(std::move(other.m_chunks))
        , m_size(std::exchange(other.m_size, 0))
    { }
    ChunkedVector &operator=(ChunkedVector &&other) noexcept
    {
        if (this != &other) {
            clear();
            m_chunks = std::move(other.m_chunks);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    ChunkedVector(const ChunkedVector &) = delete;
    ChunkedVector &operator=(const ChunkedVector &) = delete;
    ~ChunkedVector() { clear(); }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    T &operator[](std::size_t i) { return m_chunks[i / ChunkSize][i % ChunkSize]; }
    const T &operator[](std::size_t i) const { return m_chunks[i / ChunkSize][i % ChunkSize]; }
    T &back() { return (*this)[m_size - 1]; }

    void push_back(const T &value)
    {
        if (m_size % ChunkSize == 0) {
            void *chunk = ::mmap(
                nullptr, kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (chunk == MAP_FAILED)
                throw std::bad_alloc();
            m_chunks.push_back(static_cast<T *>(chunk));
        }
        new (&m_chunks[m_size / ChunkSize][m_size % ChunkSize]) T(value);
        ++m_size;
    }
    template<typename... Args> T &emplace_back(Args &&...args)
    {
        push_back(T(std::forward<Args>(args)...));
        return back();
    }

    // Gives back the chunks that hold only elements before i; they must not be used again.
    void releaseBefore(std::size_t i)
    {
        for (std::size_t c = 0; c < i / ChunkSize && c < m_chunks.size(); ++c) {
            if (m_chunks[c]) {
                ::munmap(m_chunks[c], kChunkBytes);
                m_chunks[c] = nullptr;
            }
        }
    }

    void clear()
    {
        for (T *chunk : m_chunks) {
            if (chunk)
                ::munmap(chunk, kChunkBytes);
        }
        m_chunks.clear();
        m_size = 0;
    }

private:
    static constexpr std::size_t kChunkBytes = ChunkSize * sizeof(T);
    std::vector<T *> m_chunks;
    std::size_t m_size = 0;
};

} // namespace conversations
