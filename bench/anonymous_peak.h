// The process's resident memory that is not file pages (RssAnon), sampled
// every 10 ms on a thread of its own: a step's peak, whatever the page cache
// holds of the capture.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

class AnonymousPeak
{
public:
    AnonymousPeak()
        : m_thread([this] {
            while (!m_stop.load()) {
                const long now = current();
                long seen = m_peak.load();
                while (now > seen && !m_peak.compare_exchange_weak(seen, now)) { }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
    { }
    ~AnonymousPeak()
    {
        m_stop.store(true);
        m_thread.join();
    }
    AnonymousPeak(const AnonymousPeak &) = delete;
    AnonymousPeak &operator=(const AnonymousPeak &) = delete;

    // The peak so far, in MB; the next peak starts from what is resident now.
    long resetMegabytes() { return m_peak.exchange(current()) / 1024; }
    long peakMegabytes() const { return m_peak.load() / 1024; }

private:
    static long current() // kB
    {
        std::FILE *status = std::fopen("/proc/self/status", "r");
        if (!status)
            return 0;
        char line[256];
        long kb = 0;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "RssAnon: %ld", &kb) == 1)
                break;
        }
        std::fclose(status);
        return kb;
    }
    std::atomic<long> m_peak { 0 };
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
