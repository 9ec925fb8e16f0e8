// What a long operation reports while it runs, and the request to stop it.
// The worker writes the figures and polls cancelled(); the UI thread reads the
// figures and asks for the stop. Plain atomics: no Qt, so the decoding, file
// and list code can take one without knowing who shows it.
#pragma once

#include <atomic>
#include <cstdint>

namespace capture {

class JobProgress
{
public:
    void setTotal(std::uint64_t total) { m_total.store(total, std::memory_order_relaxed); }
    void setDone(std::uint64_t done) { m_done.store(done, std::memory_order_relaxed); }
    void addDone(std::uint64_t count) { m_done.fetch_add(count, std::memory_order_relaxed); }
    std::uint64_t total() const { return m_total.load(std::memory_order_relaxed); }
    std::uint64_t done() const { return m_done.load(std::memory_order_relaxed); }

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    // Work polls this often enough to stop well within 0.2 s.
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> m_total { 0 };
    std::atomic<std::uint64_t> m_done { 0 };
    std::atomic<bool> m_cancelled { false };
};

// Work given no progress to report to.
inline bool cancelRequested(const JobProgress *progress)
{
    return progress && progress->cancelled();
}

} // namespace capture
