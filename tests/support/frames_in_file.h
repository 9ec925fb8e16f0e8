// The frames a capture file holds, for tests that compare them with what was sent.
#pragma once

#include "capture/capture_file.h"
#include "support/pcap_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// The frames in file order; a file that cannot be opened fails the test and
// gives none. With linkType, the file must also declare that link type.
inline std::vector<Bytes> framesInFile(const std::string &path, std::optional<int> linkType = {})
{
    std::vector<Bytes> frames;
    std::string error;
    auto file = capture::CaptureFile::open(path, &error);
    EXPECT_TRUE(file) << error;
    if (!file)
        return frames;
    if (linkType) {
        EXPECT_EQ(file->linkType(), *linkType);
    }
    std::uint64_t offset = file->firstRecordOffset();
    decode::PacketRecord record;
    while (file->next(offset, record)) {
        const decode::ByteReader reader = record.reader();
        Bytes frame(reader.size());
        reader.copy(0, frame.size(), frame.data());
        frames.push_back(frame);
    }
    return frames;
}

} // namespace testsupport
