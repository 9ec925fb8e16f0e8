// Bytes of a file that has no name any more, mapped read-only: a text too
// large to hold in memory, handed on as clean file pages the kernel may
// evict and read again as needed.
#pragma once

#include <cstddef>
#include <memory>

namespace files {

class MappedText
{
public:
    // Maps the first size bytes of fd (which may be closed afterwards); null
    // with error set when it cannot.
    static std::shared_ptr<const MappedText> map(int fd, std::size_t size, int &error);
    ~MappedText();
    MappedText(const MappedText &) = delete;
    MappedText &operator=(const MappedText &) = delete;

    const char *data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    MappedText(const char *data, std::size_t size) : m_data(data), m_size(size) { }
    const char *m_data;
    std::size_t m_size;
};

} // namespace files
