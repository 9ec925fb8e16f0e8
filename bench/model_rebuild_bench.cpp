// model_rebuild_bench FILE: the index of record offsets behind the event
// list, against a bare walk of the record headers in the same program, and
// the memory the list holds per row beyond the (mapped) capture file.
#include "eventlist/event_list_model.h"
#include "eventlist/widest_cells.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {
// Anonymous resident memory: the heap, not the mapped capture file. Counted
// from the page tables (smaps_rollup): the status file's figure is kept per
// thread and lags behind a large free.
long rssAnonKb()
{
    std::ifstream rollup("/proc/self/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("Anonymous:", 0) == 0)
            return std::stol(line.substr(10));
    }
    return -1;
}

double seconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: model_rebuild_bench FILE\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    double openSeconds = 0;
    std::shared_ptr<const capture::CaptureFile> file;
    openSeconds = seconds([&] { file = capture::CaptureFile::open(argv[1], nullptr); });
    if (!file)
        return 2;
    // The walk once first, so both figures below read a warm page cache.
    std::uint64_t walked = file->countRecords();
    const double bareWalk = seconds([&] { walked = file->countRecords(); });

    // What the rebuild job does: its worker walks the file and keeps the
    // offsets in batches; each tick of the UI thread appends them as rows.
    EventListModel model;
    const long before = rssAnonKb();
    EventRows::Offsets offsets; // in the memory the model keeps them in
    offsets.reserve(std::size_t(file->sizeInBytes() / 64));
    const double index = seconds([&] {
        file->forEachOffsetBatch([&](const std::uint64_t *batch, std::size_t count, std::uint64_t) {
            offsets.insert(offsets.end(), batch, batch + count);
            return true;
        });
    });
    // The rebuild's walk also finds each column's widest cell, which reads every packet.
    auto advances = std::make_shared<CharAdvances>();
    advances->fill(7 * 64);
    WidestCells widest(advances);
    const double indexWithWidths = seconds([&] {
        EventRows::Offsets again;
        again.reserve(std::size_t(file->sizeInBytes() / 64));
        capture::SequentialReader cells(*file);
        file->forEachOffsetBatch([&](const std::uint64_t *batch, std::size_t count, std::uint64_t) {
            again.insert(again.end(), batch, batch + count);
            widest.addRecords(cells, batch, count);
            return true;
        });
    });
    constexpr std::size_t kRowsPerTick = 250000;
    const double append = seconds([&] {
        model.beginRows(file);
        for (std::size_t first = 0; first < offsets.size(); first += kRowsPerTick)
            model.appendRecords(offsets.data() + first, std::min(kRowsPerTick, offsets.size() - first));
    });
    EventRows::Offsets().swap(offsets); // "= {}" would keep the capacity
    const long after = rssAnonKb();
    const int rows = model.rowCount();
    std::string cell;
    model.cellText(rows - 1, 5, cell); // the last row formats like the first
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("rows %d (walk %llu)\nopen_seconds %.3f\nbare_walk_seconds %.3f\nindex_seconds %.3f\n"
                "index_to_walk_ratio %.2f\nindex_with_widest_cells_seconds %.3f\nwidest_cells_to_index_ratio %.2f\n"
                "widest_comments %s\nrows_appended_seconds %.3f\nheap_bytes_per_row %.1f\n"
                "peak_rss_mb %ld\nlast_comments %s\n",
        rows, static_cast<unsigned long long>(walked), openSeconds, bareWalk, index,
        bareWalk > 0 ? index / bareWalk : 0.0, indexWithWidths, index > 0 ? indexWithWidths / index : 0.0,
        widest.widestText(decode::ColumnComments).c_str(), append, rows ? double(after - before) * 1024.0 / rows : 0.0,
        usage.ru_maxrss / 1024, cell.c_str());
    return 0;
}
