// An allocator for the large, short-lived arrays of list operations (sort
// keys, row orders). Blocks of a few megabytes and more come straight from
// the kernel, marked for transparent huge pages: touching 100 MB then costs a
// few dozen page faults instead of tens of thousands, which on some virtual
// machines is most of a sort's time. Small blocks use the ordinary heap.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

template<class T> struct BulkAllocator
{
    using value_type = T;
    static constexpr std::size_t kDirectBytes = std::size_t(2) << 20;

    BulkAllocator() = default;
    template<class U> BulkAllocator(const BulkAllocator<U> &) noexcept { }

    T *allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kDirectBytes)
            return std::allocator<T>().allocate(count);
        // The block starts on a huge page's boundary, so that its first
        // bytes, written first, are in a huge page too: the room before the
        // boundary of an unaligned mapping comes in small pages.
        const std::size_t length = pageRound(bytes);
        void *mapped
            = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(mapped);
        const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
        if (aligned > start)
            munmap(mapped, aligned - start);
        if (const std::size_t after = start + length + kHugePage - (aligned + length))
            munmap(reinterpret_cast<void *>(aligned + length), after);
        void *block = reinterpret_cast<void *>(aligned);
        madvise(block, length, MADV_HUGEPAGE); // a hint: without huge pages the block still works
        return static_cast<T *>(block);
    }

    void deallocate(T *block, std::size_t count) noexcept
    {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kDirectBytes)
            std::allocator<T>().deallocate(block, count);
        else
            munmap(block, bytes);
    }

    template<class U> bool operator==(const BulkAllocator<U> &) const noexcept { return true; }

    static constexpr std::size_t kHugePage = std::size_t(2) << 20;
    static std::size_t pageSize() { return std::size_t(sysconf(_SC_PAGESIZE)); }
    static std::size_t pageRound(std::size_t bytes) { return (bytes + pageSize() - 1) & ~(pageSize() - 1); }
};

// Gives the kernel back the pages of a vector's room past its size, keeping
// the room itself (as address space only), where it came straight from the
// kernel; a small one is shrunk. Copying into a block of the right size
// instead would fault in every page of the copy.
template<class T> void releaseRoomPastSize(std::vector<T, BulkAllocator<T>> &values)
{
    const std::size_t room = values.capacity() * sizeof(T);
    if (room < BulkAllocator<T>::kDirectBytes) {
        values.shrink_to_fit();
        return;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(values.data());
    const std::uintptr_t used = base + BulkAllocator<T>::pageRound(values.size() * sizeof(T));
    const std::uintptr_t end = base + BulkAllocator<T>::pageRound(room);
    if (end > used)
        madvise(reinterpret_cast<void *>(used), end - used, MADV_DONTNEED); // no element lives there
}

// A fixed-size array of plain values, all zero at first. Large ones come
// zeroed from the kernel, so making one touches no memory: its pages are
// faulted in by the first writes, on whichever cores make them.
template<class T> class ZeroedArray
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    ZeroedArray() = default;
    explicit ZeroedArray(std::size_t count)
        : m_data(count ? BulkAllocator<T>().allocate(count) : nullptr)
        , m_size(count)
    {
        if (count * sizeof(T) < BulkAllocator<T>::kDirectBytes && m_data)
            std::memset(static_cast<void *>(m_data), 0, count * sizeof(T));
    }
    ZeroedArray(ZeroedArray &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_size(std::exchange(other.m_size, 0))
    { }
    ZeroedArray &operator=(ZeroedArray &&other) noexcept
    {
        swap(other);
        return *this;
    }
    ZeroedArray(const ZeroedArray &) = delete;
    ZeroedArray &operator=(const ZeroedArray &) = delete;
    ~ZeroedArray()
    {
        if (m_data)
            BulkAllocator<T>().deallocate(m_data, m_size);
    }

    void swap(ZeroedArray &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
    }
    T *data() { return m_data; }
    const T *data() const { return m_data; }
    std::size_t size() const { return m_size; }
    T &operator[](std::size_t i) { return m_data[i]; }
    const T &operator[](std::size_t i) const { return m_data[i]; }

private:
    T *m_data = nullptr;
    std::size_t m_size = 0;
};

// Marks the room of a vector that nothing has touched yet (reserved, not
// written) for transparent huge pages, when it is large: for arrays the rest
// of the program keeps as plain vectors (a row order).
template<class T> void adviseHugePages(const std::vector<T> &values)
{
    const std::size_t bytes = values.capacity() * sizeof(T);
    if (bytes < BulkAllocator<T>::kDirectBytes)
        return;
    // Only whole pages inside the room: advice starts at a page.
    const std::uintptr_t page = BulkAllocator<T>::pageSize();
    const auto first = (reinterpret_cast<std::uintptr_t>(values.data()) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(values.data()) + bytes) & ~(page - 1);
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE); // a hint, as above
}

// A vector of count copies of value, in huge pages when large (see adviseHugePages).
template<class T> std::vector<T> hugePagedVector(std::size_t count, const T &value = T())
{
    std::vector<T> values;
    values.reserve(count);
    adviseHugePages(values);
    values.resize(count, value);
    return values;
}
