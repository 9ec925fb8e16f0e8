// statistics_bench FILE: times the capture statistics as the window computes
// them once the event list holds the rows: every row's packet, in row order,
// counted on all cores.
#include "capture/capture_file.h"
#include "files/capture_statistics.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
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
    // What the list holds: the record offsets and the packet of each row.
    const std::vector<std::uint64_t> listed = file->recordOffsets();
    std::vector<std::uint32_t> rows(listed.size());
    std::iota(rows.begin(), rows.end(), 0u);
    double best = 1e9, bestCpu = 1e9;
    std::uint64_t packets = 0;
    for (int run = 0; run < 3; ++run) {
        const double cpuStart = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        capture::JobProgress progress;
        const auto stats = files::computeCaptureStatistics(*file, listed, &rows, &progress);
        const double seconds = secondsSince(start);
        bestCpu = std::min(bestCpu, processCpuSeconds() - cpuStart);
        if (!stats)
            return 1;
        packets = stats->total.packets;
        best = std::min(best, seconds);
    }
    std::printf("packets %llu\ncores %u\nstatistics_seconds %.3f (best of 3)\n"
                "statistics_cpu_seconds %.3f (all threads, best of 3)\n",
                static_cast<unsigned long long>(packets), std::thread::hardware_concurrency(), best, bestCpu);
    // The whole file in one pass without the index, as brindle-cli stats
    // counts it: the same figures, to the byte.
    const auto start = std::chrono::steady_clock::now();
    const auto whole = files::computeFileStatistics(*file);
    const double wholeSeconds = secondsSince(start);
    const auto listedStats = files::computeCaptureStatistics(*file, listed, &rows);
    const bool same = whole && listedStats && files::statisticsText(*whole) == files::statisticsText(*listedStats)
        && whole->buckets.size() == listedStats->buckets.size()
        && std::equal(whole->buckets.begin(), whole->buckets.end(), listedStats->buckets.begin(),
                      [](const files::PacketsAndBytes &a, const files::PacketsAndBytes &b) {
                          return a.packets == b.packets && a.bytes == b.bytes;
                      });
    std::printf("whole_file_statistics_seconds %.3f (one pass, no index)\nwhole_file_figures %s\n", wholeSeconds,
                same ? "same as the list's" : "DIFFER from the list's");
    return same ? 0 : 1;
}
