// An allocator for the large, short-lived arrays of list operations (sort
// keys, row orders). Blocks of a few megabytes and more come straight from
// the kernel, marked for transparent huge pages: touching 100 MB then costs a
// few dozen page faults instead of tens of thousands, which on some virtual
// machines is most of a sort's time. Small blocks use the ordinary heap.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <new>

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
        void *block
            = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        madvise(block, bytes, MADV_HUGEPAGE); // a hint: without huge pages the block still works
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
};
