// Opens arbitrary bytes as a capture file and builds every row from it, as
// Refresh and brindle-cli list do.
#include "capture/capture_file.h"
#include "decode/event_row.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const int fd = memfd_create("capture", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != ssize_t(size)) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (auto file = capture::CaptureFile::open(path, nullptr)) {
        std::string out;
        std::uint64_t offset = file->firstRecordOffset();
        std::uint64_t position = 0;
        decode::PacketRecord record;
        while (file->next(offset, record))
            decode::appendEventRowLine(out, record, position++);
        for (std::uint64_t at : file->recordOffsets())
            file->recordAt(at, record);
    }
    close(fd);
    return 0;
}
