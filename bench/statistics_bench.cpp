// statistics_bench FILE: times the capture statistics as the window computes
// them, after the event list holds the rows: the snapshot of the shown
// packets' offsets, then the counting (shared among the cores).
#include "capture/capture_file.h"
#include "files/capture_statistics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <time.h>

namespace {
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
// CPU seconds of every thread of the process: on a machine shared with other
// work the wall time says more about the neighbours than about this code.
double processCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: statistics_bench FILE\n", stderr);
        return 2;
    }
    std::string error;
    const auto file = capture::CaptureFile::open(argv[1], &error);
    if (!file) {
        std::fprintf(stderr, "statistics_bench: %s\n", error.c_str());
        return 2;
    }
    const std::vector<std::uint64_t> listed = file->recordOffsets(); // what the model holds
    double best = 1e9, bestSnapshot = 0, bestCpu = 1e9;
    std::uint64_t packets = 0;
    for (int run = 0; run < 3; ++run) {
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::uint64_t> snapshot(listed); // the window copies the rows' offsets
        const double snapshotSeconds = secondsSince(start);
        capture::JobProgress progress;
        const auto stats = files::computeCaptureStatistics(*file, snapshot, &progress);
        const double seconds = secondsSince(start);
        bestCpu = std::min(bestCpu, processCpuSeconds() - cpuStart);
        if (!stats)
            return 1;
        packets = stats->total.packets;
        if (seconds < best)
            best = seconds, bestSnapshot = snapshotSeconds;
    }
    std::printf("packets %llu\ncores %u\nsnapshot_seconds %.3f\nstatistics_seconds %.3f (best of 3, snapshot included)\n"
                "statistics_cpu_seconds %.3f (all threads, best of 3)\n",
                static_cast<unsigned long long>(packets), std::thread::hardware_concurrency(), bestSnapshot, best,
                bestCpu);
    return 0;
}
