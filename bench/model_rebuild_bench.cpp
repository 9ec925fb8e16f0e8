// model_rebuild_bench FILE: times the rebuild of the event list model from a
// capture file, as Refresh does it, and the memory it holds per row beyond
// the (mapped) capture file itself.
#include "ui/event_list_model.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace {
// Anonymous resident memory: the heap, not the mapped capture file.
long rssAnonKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stol(line.substr(8));
    }
    return -1;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: model_rebuild_bench FILE\n", stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    EventListModel model;
    const long before = rssAnonKb();
    const auto start = std::chrono::steady_clock::now();
    model.rebuildFrom(argv[1]);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = rssAnonKb();
    const int rows = model.rowCount();
    std::string cell;
    model.cellText(rows - 1, 5, cell); // the last row formats like the first
    std::printf("rows %d\nrebuild_seconds %.3f\nheap_bytes_per_row %.1f\nlast_comments %s\n", rows, seconds,
                rows ? double(after - before) * 1024.0 / rows : 0.0, cell.c_str());
    return 0;
}
