// Axis scales for the statistics charts: value axes in plain units (k, M;
// B/s, kB/s, MB/s) on round steps, and time axes whose labels fall on bucket
// boundaries, so that no two labels read the same.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace chartscale {

// The unit names for 1, 1000, 1000000, ... of a value: each a suffix of a label.
inline constexpr const char *kCountUnits[] = { "", " k", " M", " G" };
inline constexpr const char *kByteRateUnits[] = { " B/s", " kB/s", " MB/s", " GB/s" };

struct ValueScale
{
    double divisor = 1; // values are shown divided by this
    double top = 1; // the axis end, in divided values
    int ticks = 2; // labels from 0 to top on equal steps
    std::string labelFormat; // printf form of one label: "%.1f kB/s"
};

// The scale for values from 0 to top: the largest unit that keeps top at
// 1 or more, steps of 1, 2 or 5 times a power of ten, at most five of them,
// and as many decimals as a step needs.
ValueScale valueScale(double top, std::span<const char *const> units);

struct TimeSteps
{
    std::size_t steps = 1; // intervals between labels
    std::size_t buckets = 1; // buckets the axis spans: a multiple of steps, at least the buckets shown
};

// Labels every few buckets for an axis over the given number of buckets
// (at least one): the number of intervals from 3 to mostSteps (fewer only
// when there are fewer buckets) that adds the fewest buckets past the end.
TimeSteps timeSteps(std::size_t buckets, std::size_t mostSteps);

} // namespace chartscale
