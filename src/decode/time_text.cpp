#include "decode/time_text.h"

#include "decode/text_append.h"

#include <algorithm>
#include <ctime>

namespace decode {

namespace {
struct CachedSecond
{
    std::int64_t seconds = 0;
    // Needed because seconds starts at 0, which is itself a second that can be asked for.
    bool valid = false;
    char text[32] = {};
    std::size_t length = 0;
};
thread_local CachedSecond t_cache;

// Shown for a second the local-time conversion cannot represent.
const char kUnknownTime[] = "--/--/-- --:--:--";
} // namespace

void appendPacketTimeText(std::string &out, std::int64_t seconds)
{
    CachedSecond &cache = t_cache;
    if (!cache.valid || cache.seconds != seconds) {
        std::time_t t = std::time_t(seconds);
        std::tm local {};
        // Written out field by field: glibc's "%c" is not month/day/year.
        if (localtime_r(&t, &local)) {
            cache.length = std::strftime(cache.text, sizeof cache.text, "%m/%d/%y %H:%M:%S", &local);
        } else {
            cache.length = 0;
        }
        // Either failed conversion ends here, and the placeholder is then cached like any other
        // text.
        if (cache.length == 0) {
            cache.length = sizeof kUnknownTime - 1;
            std::copy(kUnknownTime, kUnknownTime + cache.length, cache.text);
        }
        cache.seconds = seconds;
        cache.valid = true;
    }
    out.append(cache.text, cache.length);
}

void appendPacketTimeWithMicros(std::string &out, std::int64_t seconds, std::uint32_t micros)
{
    appendPacketTimeText(out, seconds);
    out.push_back('.');
    // Padding keeps the fraction's place value: 4512 is written as 004512.
    appendPadded(out, micros, 6);
}

void appendSecondsText(std::string &out, std::int64_t micros)
{
    if (micros < 0)
        out.push_back('-');
    const std::uint64_t magnitude
        = micros < 0 ? std::uint64_t(0) - std::uint64_t(micros) : std::uint64_t(micros);
    appendUnsigned(out, magnitude / 1000000);
    out.push_back('.');
    appendPadded(out, magnitude % 1000000, 6);
}

} // namespace decode
