/*
 * Formats printf-style text in a stack buffer and appends it, formatting a second time straight
 * into the string when the buffer is too small.
 */
#include "decode/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace decode {

void appendFormat(std::string &out, const char *format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length < 0) {
        va_end(again);
        return;
    }
    if (std::size_t(length) < sizeof line) {
        out.append(line, std::size_t(length));
    } else {
        // Long ICMP code texts can exceed the stack buffer.
        const std::size_t start = out.size();
        // The extra byte takes vsnprintf's terminating null; the later resize drops it.
        out.resize(start + std::size_t(length) + 1);
        std::vsnprintf(out.data() + start, std::size_t(length) + 1, format, again);
        out.resize(start + std::size_t(length));
    }
    va_end(again);
}

} // namespace decode
