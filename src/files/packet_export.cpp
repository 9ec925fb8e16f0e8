#include "files/packet_export.h"

#include "capture/capture_file.h"
#include "capture/job_progress.h"
#include "files/checked_file.h"
#include "files/file_error.h"
#include "files/file_messages.h"
#include "files/path_names.h"
#include "files/shell_copy.h"
#include "files/signature_file.h"

#include <pcap/pcap.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace files {

namespace {
void put32(std::uint8_t *out, std::uint32_t value, bool swapped)
{
    if (swapped)
        value = __builtin_bswap32(value);
    std::memcpy(out, &value, 4);
}

// A classic header for a file that was not a classic savefile, written by
// libpcap itself: the file's link type is a DLT value here, and only libpcap
// knows the LINKTYPE value that a savefile header carries for it. Its packets
// come with microsecond stamps.
std::optional<std::array<std::uint8_t, 24>> classicHeader(const capture::CaptureFile &file)
{
    pcap_t *dead = pcap_open_dead_with_tstamp_precision(file.linkType(), int(file.snapLength()),
                                                        PCAP_TSTAMP_PRECISION_MICRO);
    if (!dead)
        return std::nullopt;
    char *text = nullptr;
    std::size_t size = 0;
    FILE *memory = open_memstream(&text, &size);
    pcap_dumper_t *dumper = memory ? pcap_dump_fopen(dead, memory) : nullptr;
    if (dumper)
        pcap_dump_close(dumper); // closes memory too
    else if (memory)
        std::fclose(memory);
    pcap_close(dead);
    std::optional<std::array<std::uint8_t, 24>> header;
    if (text && size == 24) {
        header.emplace();
        std::memcpy(header->data(), text, 24);
    }
    std::free(text);
    return header;
}

constexpr long long kPacketsBetweenChecks = 4096;
} // namespace

ExportLookup findPacketForExport(const std::string &workingCapturePath, long long position,
                                 capture::JobProgress *progress)
{
    ExportLookup lookup;
    if (position < 0)
        return lookup;
    // A FIFO or device at the working file's place is not opened as a capture.
    if (!isReadableRegularFile(workingCapturePath)) {
        lookup.notices.push_back(Notice { messages::kCannotOpenWorkingFile, NoticeIcon::None, true });
        return lookup;
    }
    std::string error;
    const auto file = capture::CaptureFile::open(workingCapturePath, &error);
    if (!file)
        return lookup;

    std::uint64_t offset = file->firstRecordOffset();
    std::uint64_t here = offset;
    decode::PacketRecord record;
    capture::SequentialReader reader(*file); // the walk reads the file front to back
    if (progress)
        progress->setTotal(std::uint64_t(position) + 1);
    for (long long index = 0;; ++index) {
        if (index % kPacketsBetweenChecks == 0) {
            if (capture::cancelRequested(progress))
                return lookup;
            if (progress)
                progress->setDone(std::uint64_t(index));
        }
        here = offset;
        if (!reader.next(offset, record))
            return lookup;
        if (index == position)
            break;
    }
    capture::RawRecordHeader raw;
    if (!file->rawHeaderAt(here, raw))
        return lookup;

    ExportPacket packet;
    if (file->isClassicSavefile()) {
        std::memcpy(packet.fileHeader.data(), file->fileHeader(), packet.fileHeader.size());
        packet.swapped = file->byteSwapped();
    } else {
        const auto header = classicHeader(*file);
        if (!header)
            return lookup;
        packet.fileHeader = *header;
    }
    // The raw stamp keeps a nanosecond file's nanoseconds.
    packet.seconds = raw.seconds;
    packet.fraction = raw.fraction;
    packet.wireLength = raw.wireLength;
    // The record's captured length is what libpcap hands out: never more than
    // the file's snapshot length.
    packet.bytes.resize(record.capturedLength);
    if (!record.reader().copy(0, record.capturedLength, packet.bytes.data()))
        return lookup;
    lookup.packet = std::move(packet);
    return lookup;
}

std::vector<std::uint8_t> exportFileBytes(const ExportPacket &packet)
{
    std::vector<std::uint8_t> out(packet.fileHeader.size() + 16 + packet.bytes.size());
    std::memcpy(out.data(), packet.fileHeader.data(), packet.fileHeader.size());
    std::uint8_t *record = out.data() + packet.fileHeader.size();
    put32(record, packet.seconds, packet.swapped);
    put32(record + 4, packet.fraction, packet.swapped);
    put32(record + 8, std::uint32_t(packet.bytes.size()), packet.swapped);
    put32(record + 12, packet.wireLength, packet.swapped);
    if (!packet.bytes.empty())
        std::memcpy(record + 16, packet.bytes.data(), packet.bytes.size());
    return out;
}

Outcome writePacketExport(const ExportPacket &packet, const std::string &chosenPath)
{
    Outcome outcome;
    const std::string target = exportTargetPath(chosenPath);
    CheckedFile out;
    if (out.createTemporaryBeside(target)) {
        outcome.add(Notice { messages::kCannotCreateExportFile, NoticeIcon::None, true });
        return outcome;
    }
    const std::vector<std::uint8_t> bytes = exportFileBytes(packet);
    int error = out.write(bytes.data(), bytes.size());
    if (!error)
        error = out.commit();
    if (error) {
        out.abort();
        outcome.add(ReportFileError(error));
        return outcome;
    }
    outcome = CreateSignatureFile(target);
    return outcome;
}

} // namespace files
