// Work of one job spread over the machine's cores: the list jobs format
// cells block by block, the statistics count one share per core.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include <sched.h>

namespace parallel {

// The cores this process may run on (taskset, a cpuset), not all the
// machine has: more threads than those only take turns.
inline unsigned threadCount()
{
    static const unsigned count = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int cores = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
        const unsigned usable = cores > 0 ? unsigned(cores) : std::thread::hardware_concurrency();
        return std::max(1u, std::min(usable, 8u));
    }();
    return count;
}

// How many shares to split count items into: one a core, but none smaller
// than leastEach items (threads cost more than so few save), and at least one.
inline std::size_t shareCount(std::size_t count, std::size_t leastEach)
{
    return std::clamp<std::size_t>(count / std::max<std::size_t>(leastEach, 1), 1, threadCount());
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

// Calls work(begin, end, share) once for each of `shares` near-equal parts
// of [0, count), each on a thread of its own (inline when there is one).
template <typename Work>
void forEachShare(std::size_t count, std::size_t shares, Work work)
{
    if (shares <= 1) {
        work(std::size_t(0), count, std::size_t(0));
        return;
    }
    std::vector<std::thread> threads;
    const std::size_t share = (count + shares - 1) / shares;
    for (std::size_t w = 0; w < shares; ++w) {
        const std::size_t begin = std::min(count, w * share);
        const std::size_t end = std::min(count, begin + share);
        threads.emplace_back(work, begin, end, w);
    }
    for (std::thread &thread : threads)
        thread.join();
}

} // namespace parallel
