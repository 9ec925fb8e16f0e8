// conversations_bench FILE: the Conversations window's count as it runs
// once the event list holds the rows, sorted first (the rows in an order
// unrelated to the file's): every row's packet, on all cores, with each
// TCP and UDP conversation's application. Prints the best of three runs
// and the peak resident memory beyond file pages (the list's own index
// and rows included, as the program holds them).
#include "anonymous_peak.h"

#include "capture/capture_file.h"
#include "conversations/conversation_table.h"
#include "conversations/conversation_text.h"
#include "eventlist/event_rows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <numeric>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: conversations_bench FILE\n", stderr);
        return 2;
    }
    AnonymousPeak peak;
    std::string error;
    auto file = capture::CaptureFile::open(argv[1], &error);
    if (!file) {
        std::fprintf(stderr, "conversations_bench: %s\n", error.c_str());
        return 2;
    }
    std::vector<std::uint64_t> found = file->recordOffsets();
    const std::size_t packets = found.size();
    auto offsets = std::make_shared<EventRows::Offsets>(found.begin(), found.end());
    std::vector<std::uint64_t>().swap(found); // the list holds only its own index
    auto order = std::make_shared<EventRows::Order>(packets);
    std::iota(order->begin(), order->end(), 0u);
    // The list sorted by a column: a fixed shuffle stands for any order but the file's.
    std::uint64_t state = 20270104;
    for (std::size_t i = order->size(); i > 1; --i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        std::swap((*order)[i - 1], (*order)[std::size_t(state >> 33) % i]);
    }
    const EventRows rows(file, offsets, order, false);
    double best = 1e9;
    long firstPeak = 0;
    peak.resetMegabytes();
    std::size_t conversationCount = 0, endpointCount = 0;
    double sortBytes = 0, sortProtocol = 0, copySeconds = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        capture::JobProgress progress;
        const auto table = conversations::conversationsOfRows(rows, &progress);
        const double seconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!table)
            return 1;
        best = std::min(best, seconds);
        if (run == 0)
            firstPeak = peak.peakMegabytes(); // as the window counts: once, in a fresh process
        conversationCount = table->conversations.size();
        if (run == 0) {
            // What a click on a header and Copy cost the window at this size.
            const auto timed = [](auto work) {
                const auto begin = std::chrono::steady_clock::now();
                work();
                return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin)
                    .count();
            };
            sortBytes = timed([&] {
                conversations::sortedConversations(
                    table->conversations, conversations::ColumnBytes, false);
            });
            sortProtocol = timed([&] {
                conversations::sortedConversations(
                    table->conversations, conversations::ColumnProtocol, true);
            });
            copySeconds = timed([&] { conversations::conversationsText(table->conversations); });
        }
        endpointCount = table->endpoints.size();
    }
    std::printf(
        "packets %zu\nconversations %zu\nendpoints %zu\nconversations_seconds %.3f (best of 3, "
        "list sorted)\n"
        "peak_anonymous_mb %ld (the list's index and rows included)\n"
        "sort_by_bytes_seconds %.3f\nsort_by_protocol_seconds %.3f\ncopy_text_seconds %.3f\n",
        packets, conversationCount, endpointCount, best, firstPeak, sortBytes, sortProtocol,
        copySeconds);
    return 0;
}
