// Follow Stream of one long TCP connection: how soon the first screen of
// lines can be shown while the pass goes on, how long the whole pass takes,
// and how long Save As of one end's bytes takes (temporary file, rename).
//
//   follow_stream_bench --generate PATH MEGABYTES   one connection of about that size
//   follow_stream_bench PATH OUT                    the figures; end A's bytes saved to OUT
#include "anonymous_peak.h"
#include "capture/capture_file.h"
#include "files/checked_file.h"
#include "streams/direction_writer.h"
#include "streams/stream_index.h"
#include "streams/stream_pager.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Writer
{
    std::FILE *out;
    bool ok = true;
    void bytes(const void *data, std::size_t size)
    {
        ok = ok && std::fwrite(data, 1, size, out) == size;
    }
    void u32(std::uint32_t v) { bytes(&v, 4); }
};

void put16(std::vector<std::uint8_t> &f, std::size_t at, std::uint16_t v)
{
    f[at] = std::uint8_t(v >> 8);
    f[at + 1] = std::uint8_t(v);
}
void put32(std::vector<std::uint8_t> &f, std::size_t at, std::uint32_t v)
{
    put16(f, at, std::uint16_t(v >> 16));
    put16(f, at + 2, std::uint16_t(v));
}

// An Ethernet/IPv4/TCP frame of one of the two ends.
std::vector<std::uint8_t> tcpFrame(bool fromA, std::uint32_t seq, std::uint32_t ack,
    std::uint8_t flags, std::size_t payload, std::uint32_t fill)
{
    std::vector<std::uint8_t> f(54 + payload, 0);
    f[12] = 0x08;
    f[14] = 0x45;
    put16(f, 16, std::uint16_t(40 + payload));
    f[22] = 64;
    f[23] = 6;
    const std::uint8_t a[4] = { 10, 1, 0, 1 }, b[4] = { 10, 1, 0, 2 };
    std::memcpy(&f[26], fromA ? a : b, 4);
    std::memcpy(&f[30], fromA ? b : a, 4);
    put16(f, 34, fromA ? 51000 : 443);
    put16(f, 36, fromA ? 443 : 51000);
    put32(f, 38, seq);
    put32(f, 42, ack);
    f[46] = 0x50;
    f[47] = flags;
    put16(f, 48, 65535);
    for (std::size_t i = 0; i < payload; ++i) // text lines, so the text view has lines to make
        f[54 + i] = (i + fill) % 64 == 63 ? '\n' : std::uint8_t('a' + (i + fill) % 26);
    return f;
}

int generate(const char *path, std::uint64_t megabytes)
{
    std::FILE *file = std::fopen(path, "wb");
    if (!file)
        return std::perror(path), 2;
    Writer out { file };
    out.u32(0xa1b2c3d4);
    out.u32(0x00040002);
    out.u32(0);
    out.u32(0);
    out.u32(65535);
    out.u32(1);
    std::uint32_t seconds = 1700000000, micros = 0;
    const auto record = [&](const std::vector<std::uint8_t> &frame) {
        micros += 10;
        if (micros >= 1000000) {
            micros -= 1000000;
            ++seconds;
        }
        out.u32(seconds);
        out.u32(micros);
        out.u32(std::uint32_t(frame.size()));
        out.u32(std::uint32_t(frame.size()));
        out.bytes(frame.data(), frame.size());
    };
    constexpr std::size_t kSegment = 1448;
    std::uint32_t seqA = 1000, seqB = 9000;
    record(tcpFrame(true, seqA++, 0, 0x02, 0, 0));
    record(tcpFrame(false, seqB++, seqA, 0x12, 0, 0));
    record(tcpFrame(true, seqA, seqB, 0x10, 0, 0));
    const std::uint64_t target = megabytes << 20;
    std::uint64_t written = 0;
    for (std::uint64_t n = 0; written < target && out.ok; ++n) {
        auto segment = tcpFrame(true, seqA, seqB, 0x18, kSegment, seqA);
        if (n % 1000 == 999) { // reordered: the next segment goes first
            const auto next
                = tcpFrame(true, seqA + kSegment, seqB, 0x18, kSegment, seqA + kSegment);
            record(next);
            record(segment);
            seqA += 2 * kSegment;
            written += 2 * (16 + segment.size());
            continue;
        }
        record(segment);
        if (n % 997 == 0)
            record(segment); // retransmitted
        seqA += kSegment;
        written += 16 + segment.size();
        if (n % 50 == 0) { // the other end answers now and then
            record(tcpFrame(false, seqB, seqA, 0x18, 64, seqB));
            seqB += 64;
        }
    }
    record(tcpFrame(true, seqA, seqB, 0x11, 0, 0));
    record(tcpFrame(false, seqB, seqA + 1, 0x11, 0, 0));
    const bool ok = out.ok && std::fclose(file) == 0;
    if (!ok)
        std::perror(path);
    return ok ? 0 : 2;
}

int measure(const char *path, const char *outPath)
{
    AnonymousPeak anonymous;
    std::string error;
    const auto file = capture::CaptureFile::open(path, &error);
    if (!file) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const auto read = [&file](const streams::StreamChunk &chunk, std::uint64_t offset,
                          std::size_t count, std::uint8_t *out) {
        return streams::readChunkBytes(*file, chunk, offset, count, out);
    };
    constexpr std::size_t kScreenLines = 60;
    const auto start = Clock::now();
    streams::StreamIndex index;
    std::thread pass([&] { streams::buildStreamIndex(*file, 0, index, nullptr); });
    std::vector<streams::StreamChunk> chunks;
    std::uint32_t generation = 0;
    double firstScreen = -1;
    std::size_t screenLines = 0;
    for (;;) {
        const auto progress = index.takeNew(generation, chunks);
        generation = progress.generation;
        const streams::StreamPager pager(chunks, read, streams::StreamView::Text, true);
        streams::StreamPlace place;
        screenLines = pager.lines(place, kScreenLines).size();
        if (screenLines == kScreenLines || progress.complete) {
            firstScreen = secondsSince(start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    pass.join();
    const double wholePass = secondsSince(start);
    index.takeNew(generation, chunks);

    const auto saveStart = Clock::now();
    files::CheckedFile out;
    int failed = out.createTemporaryBeside(std::string(outPath));
    streams::DirectionWriteResult written;
    if (failed == 0) {
        written = streams::writeDirectionBytes(*file, chunks, streams::Direction::AToB,
            streams::descriptorSink(out.descriptor()), nullptr);
        failed = written.ok() ? out.commit() : (out.abort(), written.error ? written.error : EIO);
    }
    const double save = secondsSince(saveStart);
    if (failed != 0) {
        std::fprintf(stderr, "%s: %s\n", outPath, std::strerror(failed));
        return 2;
    }
    std::printf("capture_bytes\t%llu\n", (unsigned long long)file->sizeInBytes());
    std::printf("chunks\t%zu\n", chunks.size());
    std::printf("a_bytes\t%llu\n",
        (unsigned long long)streams::directionLength(chunks, streams::Direction::AToB));
    std::printf("first_screen_s\t%.4f\t(%zu lines)\n", firstScreen, screenLines);
    std::printf("whole_pass_s\t%.3f\n", wholePass);
    std::printf("save_as_s\t%.3f\n", save);
    // Not counting the capture's pages in the page cache, which the mapping shows as resident.
    std::printf("peak_anonymous_mb\t%ld\n", anonymous.peakMegabytes());
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--generate") == 0)
        return generate(argv[2], std::strtoull(argv[3], nullptr, 10));
    if (argc == 3)
        return measure(argv[1], argv[2]);
    std::fprintf(stderr,
        "usage: follow_stream_bench --generate PATH MEGABYTES | follow_stream_bench PATH OUT\n");
    return 2;
}
