#include "capture/ring_file_reader.h"

#include "capture/ring_files.h"

#include <fcntl.h>
#include <unistd.h>

namespace capture {

std::shared_ptr<const CaptureFile> openRingFile(const std::string &folderPath, std::uint64_t number)
{
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return nullptr;
    const int from = openOwnRingFile(folder, ringFileName(number));
    ::close(folder);
    if (from < 0)
        return nullptr;
    auto file = CaptureFile::open("/proc/self/fd/" + std::to_string(from), nullptr);
    ::close(from); // the file holds a descriptor of its own
    return file;
}

} // namespace capture
