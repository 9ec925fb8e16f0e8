// Feeds arbitrary frames through the event list's row builder, the Comments
// sort key, the packet viewer's texts and the byte search. Any out-of-bounds
// read is a crash here, and so is a key that disagrees with its cell on
// being empty, or a row made again from the bytes rowFrameBytes counts (the
// rest zeros, as a long list's buckets keep it) that is not the same row.
#include "decode/byte_search.h"
#include "decode/comments_cell.h"
#include "decode/event_row.h"
#include "decode/frame_kind.h"
#include "decode/packet_parse.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // An exact-size copy, so a read one past the frame hits the sanitizer's redzone.
    std::vector<std::uint8_t> frame(data, data + size);
    decode::PacketRecord record;
    record.seconds = size ? std::int64_t(data[0]) * 86400 * 400 - 2000000000 : 0;
    record.micros = std::uint32_t(size * 7919 % 1000000);
    record.capturedLength = std::uint32_t(frame.size());
    record.wireLength = record.capturedLength;
    record.bytes = frame.data();
    // Every link type the decoders read, picked by the frame's length.
    record.link = decode::LinkType(size % (std::size_t(decode::LinkType::Other) + 1));
    std::string out;
    decode::appendEventRowLine(out, record, size);
    const decode::ByteReader reader = record.reader();
    const decode::FrameLayout layout = decode::frameLayoutOf(record);
    std::string cell;
    decode::appendCommentsCell(cell, layout, reader);
    std::string key;
    const std::size_t textFrom = decode::appendCommentsSortKey(key, layout, reader);
    if (textFrom > key.size() || cell.empty() != key.empty())
        __builtin_trap();
    std::vector<std::uint8_t> kept(frame.size(), 0);
    const std::size_t keptBytes = decode::rowFrameBytes(record);
    if (keptBytes > frame.size() || !reader.copy(0, keptBytes, kept.data()))
        __builtin_trap();
    decode::PacketRecord again = record;
    again.bytes = kept.data();
    std::string outAgain;
    decode::appendEventRowLine(outAgain, again, size);
    if (outAgain != out)
        __builtin_trap();
    const decode::PacketTexts texts = decode::ParsePacketTexts(record);
    const std::string needle(reinterpret_cast<const char *>(data), size < 4 ? size : 4);
    decode::PacketContainsText(record.reader(), needle);
    return 0;
}
