// Single packet export: one packet of the working capture file written as a
// libpcap savefile of its own, 24 + 16 + N bytes, with its signature file.
#pragma once

#include "files/outcome.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture {
class JobProgress;
}

namespace files {

struct ExportPacket
{
    // The savefile header: the working capture file's own 24 bytes for a
    // classic savefile; for any other format a classic header with the file's
    // link type and snapshot length.
    std::array<std::uint8_t, 24> fileHeader {};
    // True when fileHeader is in the other byte order than this machine's;
    // the record header is then written in that order too.
    bool swapped = false;
    std::uint32_t seconds = 0;
    std::uint32_t fraction = 0; // micro- or nanoseconds, as fileHeader's magic says
    std::uint32_t wireLength = 0;
    std::vector<std::uint8_t> bytes; // the stored bytes; their count is the captured length
};

struct ExportLookup
{
    std::optional<ExportPacket> packet; // none: the command ends
    std::vector<Notice> notices;
};

// Finds the packet at position (0-based, in file order) before the dialog
// opens. No packet and no notice when position is negative (no selection),
// when the file can't be read as a capture or holds fewer packets; a beep and
// "Cannot open packet capture working file." when it can't be opened at all
// or is not a regular file. Cancelled through progress: no packet, no notice.
ExportLookup findPacketForExport(const std::string &workingCapturePath, long long position,
                                 capture::JobProgress *progress = nullptr);

// The exact bytes of the export file.
std::vector<std::uint8_t> exportFileBytes(const ExportPacket &packet);

// After the dialog: writes the export file to exportTargetPath(chosenPath),
// then its signature file. A failed write or close reports its cause, skips
// the signature and leaves any earlier file of that name in place.
Outcome writePacketExport(const ExportPacket &packet, const std::string &chosenPath);

} // namespace files
