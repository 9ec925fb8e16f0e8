/*
 * Fills the printf formats of the header with their values, so the type and order of the arguments
 * must match each format.
 */
#include "files/file_messages.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace files::messages {

std::string packetCountText(int count)
{
    char text[32];
    std::snprintf(text, sizeof text, kPacketCountFormat, count);
    return text;
}

std::string loadDamagedText(std::uint64_t readablePackets)
{
    char text[128];
    // The format takes an int, so the count is capped first: 3000000000 shows as 2147483647 rather
    // than wrapping to a negative number.
    std::snprintf(text, sizeof text, kLoadDamagedFormat, int(std::min<std::uint64_t>(readablePackets, INT_MAX)));
    return text;
}

std::string copyFailedText(const std::string &source, const std::string &destination,
                           const std::string &cause)
{
    const int size = std::snprintf(nullptr, 0, kCopyFailedFormat, source.c_str(),
                                   destination.c_str(), cause.c_str());
    // The measured size leaves out the final zero that snprintf also writes, hence one byte more,
    // cut off again below.
    std::string text(std::size_t(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), kCopyFailedFormat, source.c_str(), destination.c_str(),
                  cause.c_str());
    text.resize(std::size_t(size));
    return text;
}

} // namespace files::messages
