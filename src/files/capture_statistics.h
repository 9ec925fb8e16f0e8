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
inline constexpr std::int64_t kMaxBuckets = 1000;

// The narrowest bucket width of 1 s, 10 s, 1 min, 10 min, 1 h, 1 day, 10,
// 100 or 1000 days that covers the seconds first to last (last >= first) in
// at most kMaxBuckets buckets aligned to multiples of the width.
std::int64_t chooseBucketSeconds(std::int64_t firstSecond, std::int64_t lastSecond);
// "1 s", "10 s", "1 min", "10 min", "1 h", "1 day", "10 days", ...
std::string bucketWidthText(std::int64_t seconds);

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
// timestamp, duration and mean rates.
std::vector<std::pair<std::string, std::string>> statisticsSummaryRows(const CaptureStatistics &stats);
// "12.5%": share of whole with one decimal.
std::string percentText(std::uint64_t part, std::uint64_t whole);

// Every figure as tab-separated lines in the form of the list's copies (each
// cell followed by a tab, each line ended by "\r\n"): the summary, the top
// sources and destinations, and the per-protocol counts.
std::string statisticsText(const CaptureStatistics &stats);

} // namespace files
