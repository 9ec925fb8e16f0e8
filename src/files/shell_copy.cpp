#include "files/shell_copy.h"

#include "files/checked_file.h"
#include "files/file_error.h"
#include "files/file_messages.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace files {

namespace {
constexpr std::size_t kKernelCopyChunk = std::size_t(1) << 30;
constexpr std::size_t kBufferedCopyBlock = std::size_t(1) << 20;

// Copies everything from in to out; 0 or an errno.
int copyContents(int in, CheckedFile &out)
{
    // In-kernel copy first: no trip of the bytes through user space.
    bool kernelCopy = true;
    while (kernelCopy) {
        const ssize_t copied = copy_file_range(in, nullptr, out.descriptor(), nullptr,
                                               kKernelCopyChunk, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            kernelCopy = false;
            continue;
        }
        return errno;
    }
    // Some file systems refuse the kernel copy; both file offsets stand
    // where it stopped, so plain reads and writes go on from there.
    std::vector<char> block(kBufferedCopyBlock);
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (int error = out.write(block.data(), std::size_t(got)))
            return error;
    }
}

int copyFile(const std::string &source, const std::string &destination)
{
    if (source.empty() || destination.empty())
        return ENOENT;
    int in;
    do {
        // Non-blocking open: a FIFO at source is refused below, not waited on.
        in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (in < 0 && errno == EINTR);
    if (in < 0)
        return errno;
    struct stat st {};
    int error = fstat(in, &st) != 0 ? errno : 0;
    if (!error && !S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (!error && fcntl(in, F_SETFL, 0) != 0)
        error = errno;
    if (!error) {
        const std::filesystem::path folder = std::filesystem::path(destination).parent_path();
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::create_directories(folder, ec);
        error = ec.value();
    }
    CheckedFile out;
    if (!error)
        error = out.createTemporaryBeside(destination);
    if (!error)
        error = copyContents(in, out);
    if (!error)
        error = out.commit();
    else
        out.abort();
    ::close(in);
    return error;
}
} // namespace

Outcome ShellCopyFile(const std::string &source, const std::string &destination)
{
    Outcome outcome;
    if (const int error = copyFile(source, destination)) {
        outcome.add(Notice { messages::copyFailedText(source, destination, fileErrorText(error)),
                             NoticeIcon::Error, true });
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace files
