// Splits [0, count) into blocks and hands them out, in ascending order, to
// one thread per core (the calling thread is one of them). List jobs use it
// to format cells on every core of the machine.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace parallel {

inline unsigned threadCount()
{
    return std::max(1u, std::min(std::thread::hardware_concurrency(), 8u));
}

// Calls work(begin, end) for every block until the blocks run out or a call
// returns false (then no further block starts). Blocks are taken in
// ascending order, but may finish in any order.
template <typename Work>
void forEachBlock(std::size_t count, std::size_t blockSize, Work &&work)
{
    std::atomic<std::size_t> next { 0 };
    std::atomic<bool> stop { false };
    const auto run = [&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const std::size_t begin = next.fetch_add(blockSize, std::memory_order_relaxed);
            if (begin >= count)
                return;
            if (!work(begin, std::min(count, begin + blockSize)))
                stop.store(true, std::memory_order_relaxed);
        }
    };
    const std::size_t blocks = (count + blockSize - 1) / blockSize;
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threadCount() && i < blocks; ++i)
        helpers.emplace_back(run);
    run();
    for (std::thread &helper : helpers)
        helper.join();
}

} // namespace parallel
