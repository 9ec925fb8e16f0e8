#include "files/mapped_text.h"

#include <cerrno>
#include <sys/mman.h>

namespace files {

std::shared_ptr<const MappedText> MappedText::map(int fd, std::size_t size, int &error)
{
    if (size == 0) {
        error = EINVAL;
        return nullptr;
    }
    void *data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        error = errno;
        return nullptr;
    }
    return std::shared_ptr<const MappedText>(new MappedText(static_cast<const char *>(data), size));
}

MappedText::~MappedText()
{
    // Whoever was handed the bytes without owning them (the clipboard's
    // transfer of an earlier text to another program) may still read them:
    // the range becomes zero pages that cost no memory, never a hole to
    // fault on, and the file's last reference goes with the old mapping.
    void *const data = const_cast<char *>(m_data);
    ::mmap(data, m_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
}

} // namespace files
