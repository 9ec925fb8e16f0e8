/*
 * Fits axes to round steps by trying candidates and keeping the best. A value axis settles its
 * unit first, then the step, and the step decides the decimals. A time axis compares interval
 * counts by the buckets each would span.
 */
#include "ui/chart_scales.h"

#include <algorithm>
#include <cmath>

namespace chartscale {

namespace {
constexpr double kUnitStep = 1000;
constexpr double kMostIntervals = 5;
} // namespace

ValueScale valueScale(double top, std::span<const char *const> units)
{
    ValueScale scale;
    std::size_t unit = 0;
    // units needs at least one entry; a value too large for the last unit stays in it.
    while (unit + 1 < units.size() && top / scale.divisor >= kUnitStep) {
        scale.divisor *= kUnitStep;
        ++unit;
    }
    const double scaled = top / scale.divisor;
    double step = 1;
    int decimals = 0;
    // A top of 2500 scales to 2.5: power is 0.1 and step 0.5, giving five intervals and one
    // decimal. Zero keeps the step of 1.
    if (scaled > 0) {
        const double power = std::pow(10.0, std::floor(std::log10(scaled / kMostIntervals)));
        step = 10 * power;
        for (double factor : { 1.0, 2.0, 5.0 }) {
            if (scaled / (factor * power) <= kMostIntervals) {
                step = factor * power;
                break;
            }
        }
        // The decimals of the step: 0.25 has none in this ladder, 0.2 one, 0.05 two.
        decimals = std::max(0, int(std::ceil(-std::log10(step) - 1e-9)));
    }
    const int intervals = std::max(1, int(std::ceil(scaled / step - 1e-9)));
    scale.top = intervals * step;
    scale.ticks = intervals + 1;
    scale.labelFormat = "%." + std::to_string(decimals) + "f" + units[unit];
    return scale;
}

TimeSteps timeSteps(std::size_t buckets, std::size_t mostSteps)
{
    buckets = std::max<std::size_t>(buckets, 1);
    const std::size_t fewest = std::min<std::size_t>(buckets, 3);
    TimeSteps best { fewest, (buckets + fewest - 1) / fewest * fewest };
    for (std::size_t steps = fewest + 1; steps <= std::max(mostSteps, fewest); ++steps) {
        const std::size_t spanned = (buckets + steps - 1) / steps * steps;
        // Ties go to more steps: ten buckets, at most six steps, move from 3 over 12 to 4 over 12,
        // then 5 over 10.
        if (spanned <= best.buckets)
            best = { steps, spanned };
    }
    return best;
}

} // namespace chartscale
