// What is on the link: packets and bytes per Protocol cell, over time, and
// the busiest Source and Dest addresses, for a set of packets of a capture.
//
// The words and addresses are the event list's own cell texts: packets are
// counted by the keys that decide those cells and each key is spelt once by
// the list's code. No widgets and no Qt, so the command-line tool prints the
// same figures as the window.
#pragma once

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "decode/packet_record.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace files {

struct PacketsAndBytes
{
    std::uint64_t packets = 0;
    std::uint64_t bytes = 0; // captured lengths
    std::uint64_t wireBytes = 0; // lengths on the wire: more than bytes when a snapshot length cut packets

    void add(const decode::PacketRecord &packet)
    {
        ++packets;
        bytes += packet.capturedLength;
        // A length on the wire below the stored one is a writer's slip: the stored bytes were there.
        wireBytes += std::max(packet.wireLength, packet.capturedLength);
    }
    void add(const PacketsAndBytes &other)
    {
        packets += other.packets;
        bytes += other.bytes;
        wireBytes += other.wireBytes;
    }
};

struct ProtocolTotal
{
    std::string word; // the Protocol cell
    PacketsAndBytes total;
};

struct AddressTotal
{
    std::string text; // the Source or Dest cell
    std::uint64_t packets = 0;
};

struct CaptureStatistics
{
    PacketsAndBytes total;
    // Earliest and latest capture time in microseconds since 1970 (timestamps
    // may be out of order, so these are the extremes, not the first and last rows).
    std::int64_t firstMicros = 0;
    std::int64_t lastMicros = 0;
    std::vector<ProtocolTotal> protocols; // most packets first
    std::vector<AddressTotal> topSources; // at most kTopAddresses, most packets first
    std::vector<AddressTotal> topDestinations;
    // Time buckets: bucket i covers the seconds from bucketOrigin + i * bucketSeconds on.
    std::int64_t bucketSeconds = 1;
    std::int64_t bucketOrigin = 0;
    std::vector<PacketsAndBytes> buckets;
};

inline constexpr std::size_t kTopAddresses = 10;

// The words of the figures, as the text and the window both show them.
namespace statisticswords {
inline constexpr char kPackets[] = "Packets";
inline constexpr char kBytes[] = "Bytes";
inline constexpr char kWireBytes[] = "Bytes on the wire";
inline constexpr char kPacketsShare[] = "Packets %";
inline constexpr char kBytesShare[] = "Bytes %";
inline constexpr char kPacketRate[] = "Packets/s";
inline constexpr char kByteRate[] = "Bytes/s";
inline constexpr char kWireByteRate[] = "Bytes on the wire/s";
inline constexpr char kProtocol[] = "Protocol";
inline constexpr char kProtocolOnTheWire[] = "Protocol on the wire";
inline constexpr char kTopSources[] = "Top sources";
inline constexpr char kTopDestinations[] = "Top destinations";
} // namespace statisticswords
inline constexpr std::int64_t kMaxBuckets = 1000;

// The narrowest bucket width of 1 s, 10 s, 1 min, 10 min, 1 h, 1 day, 10,
// 100 or 1000 days that covers the seconds first to last (last >= first) in
// at most kMaxBuckets buckets aligned to multiples of the width.
std::int64_t chooseBucketSeconds(std::int64_t firstSecond, std::int64_t lastSecond);
// "1 s", "10 s", "1 min", "10 min", "1 h", "1 day", "10 days", ...
std::string bucketWidthText(std::int64_t seconds);
// The seconds of bucket i that lie between the first and the last packet: the
// whole width but for the first and last buckets, which the capture may cover
// only in part. A bucket whose packets all came at one instant has no time to
// divide by and counts its whole width.
double bucketCoveredSeconds(const CaptureStatistics &stats, std::size_t bucket);

// Counts packets of file: those at offsets[p] for each file position p in
// packets (any order), or every record of offsets when packets is null.
// Work is shared among the cores. Returns nothing when progress asks for a cancel.
std::optional<CaptureStatistics> computeCaptureStatistics(const capture::CaptureFile &file,
                                                          std::span<const std::uint64_t> offsets,
                                                          const std::vector<std::uint32_t> *packets = nullptr,
                                                          capture::JobProgress *progress = nullptr);

// The same for every record of file, counted in one pass over the file in
// file order, a share of at least shareBytes of the file per core; no index
// of the records needed. Progress counts bytes of the file.
inline constexpr std::uint64_t kFileShareBytes = std::uint64_t(32) << 20;
std::optional<CaptureStatistics> computeFileStatistics(const capture::CaptureFile &file,
                                                       capture::JobProgress *progress = nullptr,
                                                       std::uint64_t shareBytes = kFileShareBytes);

// The summary table as label and value pairs: packets, bytes, first and last
// timestamp, duration and mean rates, then the bytes on the wire and their rate.
std::vector<std::pair<std::string, std::string>> statisticsSummaryRows(const CaptureStatistics &stats);
// "12.5%": share of whole with one decimal.
std::string percentText(std::uint64_t part, std::uint64_t whole);

// Every figure as tab-separated lines in the form of the list's copies (each
// cell followed by a tab, each line ended by "\r\n"): the summary, the bytes
// on the wire per protocol, the top sources and destinations, and the
// per-protocol counts. Lines are only ever added before "Top sources", so
// scripts that read the older lines keep working.
std::string statisticsText(const CaptureStatistics &stats);

} // namespace files
