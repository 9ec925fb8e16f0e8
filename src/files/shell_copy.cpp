#include "files/shell_copy.h"

#include "capture/job_progress.h"
#include "files/checked_file.h"
#include "files/file_error.h"
#include "files/file_messages.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

namespace files {

namespace {
constexpr std::size_t kBufferedCopyBlock = std::size_t(1) << 20;

// The bytes one kernel call copies or writes out: as many as take about
// kCallTime, so a cancel is seen in time however fast the disk takes them
// (a page cache in a small memory group holds the writer to the disk's
// pace), and the calls cost nothing next to the copying.
class ChunkPacer
{
public:
    static constexpr std::size_t kSmallest = std::size_t(1) << 20;
    static constexpr std::size_t kLargest = std::size_t(64) << 20;
    static constexpr auto kCallTime = std::chrono::milliseconds(25);

    std::size_t size() const { return m_size; }
    void start() { m_started = std::chrono::steady_clock::now(); }
    void took()
    {
        const auto spent = std::chrono::steady_clock::now() - m_started;
        if (spent > 2 * kCallTime)
            m_size = std::max(kSmallest, m_size / 2);
        else if (spent < kCallTime / 2)
            m_size = std::min(kLargest, m_size * 2);
    }

private:
    std::size_t m_size = std::size_t(8) << 20;
    std::chrono::steady_clock::time_point m_started;
};

bool kernelCopyUnsupported(int error)
{
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP
        || error == ENOTTY || error == EBADF || error == EPERM;
}

int bufferedCopy(int in, CheckedFile &out, capture::JobProgress *progress, QCryptographicHash *digest)
{
    std::vector<char> block(kBufferedCopyBlock);
    for (;;) {
        if (capture::cancelRequested(progress))
            return ECANCELED;
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (digest)
            digest->addData(QByteArrayView(block.data(), got));
        if (int error = out.write(block.data(), std::size_t(got)))
            return error;
        if (progress)
            progress->addDone(std::uint64_t(got));
    }
}
} // namespace

int openRegularForReading(const FilePlace &place, int &fd, std::uint64_t &size)
{
    fd = -1;
    if (place.name.empty())
        return ENOENT;
    int in;
    do {
        // Non-blocking open: a FIFO is refused below, not waited on.
        in = ::openat(place.folder, place.name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | place.noFollow());
    } while (in < 0 && errno == EINTR);
    if (in < 0)
        return errno;
    struct stat st {};
    int error = fstat(in, &st) != 0 ? errno : 0;
    if (!error && !S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (!error && fcntl(in, F_SETFL, 0) != 0)
        error = errno;
    if (error) {
        ::close(in);
        return error;
    }
    fd = in;
    size = std::uint64_t(st.st_size);
    return 0;
}

bool isReadableRegularFile(const std::string &path)
{
    int fd = -1;
    std::uint64_t size = 0;
    if (openRegularForReading(path, fd, size))
        return false;
    ::close(fd);
    return true;
}

int copyContents(int in, CheckedFile &out, capture::JobProgress *progress, QCryptographicHash *digest)
{
    if (digest)
        return bufferedCopy(in, out, progress, digest);
    // A clone shares the blocks: nothing is copied at all. Only a whole,
    // untouched destination may be cloned into.
    if (::lseek(in, 0, SEEK_CUR) == 0 && ::ioctl(out.descriptor(), FICLONE, in) == 0) {
        struct stat st {};
        if (fstat(in, &st) == 0 && progress)
            progress->addDone(std::uint64_t(st.st_size));
        return 0;
    }
    // Then the in-kernel copy: no trip of the bytes through user space.
    ChunkPacer chunk;
    for (;;) {
        if (capture::cancelRequested(progress))
            return ECANCELED;
        chunk.start();
        const ssize_t copied = copy_file_range(in, nullptr, out.descriptor(), nullptr, chunk.size(), 0);
        if (copied > 0) {
            chunk.took();
            if (progress)
                progress->addDone(std::uint64_t(copied));
            continue;
        }
        if (copied == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (kernelCopyUnsupported(errno))
            break;
        return errno;
    }
    // Some file systems refuse the kernel copy; both file offsets stand
    // where it stopped, so plain reads and writes go on from there.
    return bufferedCopy(in, out, progress, nullptr);
}

namespace {
// One pass of sync_file_range over the whole file, a slice at a time,
// looking at Cancel between slices.
int syncFileSlices(int fd, off_t size, unsigned flags, capture::JobProgress *progress)
{
    ChunkPacer slice;
    for (off_t at = 0; at < size;) {
        if (capture::cancelRequested(progress))
            return ECANCELED;
        const off_t length = off_t(slice.size());
        slice.start();
        if (sync_file_range(fd, at, length, flags) == 0) {
            slice.took();
            at += length;
            continue;
        }
        if (errno == EINTR)
            continue;
        // A file system that takes no such request writes the pages its own way.
        return errno == EINVAL || errno == ESPIPE || errno == ENOSYS ? 0 : errno;
    }
    return 0;
}

// Writes the copy out to the disk before it counts as made: all its pages
// handed to the disk first, then waited for. A write the disk fails is then
// this copy's error, not a silent loss later; and the pages are not left to
// whatever next waits for the disk on the UI thread: the rename that puts
// the copy in place (a third of a second for two gigabytes), or a settings
// file's flush, which waits for the whole copy to reach the disk. Last, the
// file's own records and the disk's write cache: left to the next settings
// flush, they held the UI thread for a sixth of a second after a Load.
int writeOut(int fd, capture::JobProgress *progress)
{
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return errno;
    if (const int error = syncFileSlices(fd, st.st_size, SYNC_FILE_RANGE_WRITE, progress))
        return error;
    if (const int error = syncFileSlices(fd, st.st_size, SYNC_FILE_RANGE_WAIT_BEFORE, progress))
        return error;
    while (fdatasync(fd) != 0) {
        if (errno != EINTR)
            return errno == EINVAL ? 0 : errno; // a file that takes no flush has nothing to wait for
    }
    return 0;
}
} // namespace

int stageCopyFrom(int in, std::uint64_t size, const FilePlace &destination, CheckedFile &staged,
                  capture::JobProgress *progress, const std::function<void()> &whileWritingOut)
{
    if (destination.name.empty())
        return ENOENT;
    if (progress)
        progress->setTotal(progress->total() + size);
    return stageWrite(
        destination, staged, [&](CheckedFile &out) { return copyContents(in, out, progress); }, progress,
        whileWritingOut);
}

int stageWrite(const FilePlace &destination, CheckedFile &staged,
               const std::function<int(CheckedFile &)> &writeContents, capture::JobProgress *progress,
               const std::function<void()> &whileWritingOut)
{
    if (destination.name.empty())
        return ENOENT;
    int error = 0;
    const std::filesystem::path folder = std::filesystem::path(destination.name).parent_path();
    if (!destination.inFolder() && !folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        error = ec.value();
    }
    if (!error)
        error = staged.createTemporaryBeside(destination);
    if (!error)
        error = writeContents(staged);
    if (!error) {
        // What reads the copy back runs while the disk takes it: the wait
        // for the disk then costs nothing.
        std::jthread alongside;
        if (whileWritingOut) {
            try {
                alongside = std::jthread(whileWritingOut);
            } catch (const std::system_error &) {
                whileWritingOut(); // no second thread: one after the other
            }
        }
        error = writeOut(staged.descriptor(), progress);
    }
    if (!error)
        error = staged.finishWriting();
    if (error)
        staged.abort();
    return error;
}

int stageCopy(const FilePlace &source, const FilePlace &destination, CheckedFile &staged,
              capture::JobProgress *progress, const std::function<void()> &whileWritingOut)
{
    int in = -1;
    std::uint64_t size = 0;
    if (int error = openRegularForReading(source, in, size))
        return error;
    const int error = stageCopyFrom(in, size, destination, staged, progress, whileWritingOut);
    ::close(in);
    return error;
}

Notice copyFailedNotice(const std::string &source, const std::string &destination, int error)
{
    return Notice { messages::copyFailedText(source, destination, fileErrorText(error)), NoticeIcon::Error,
                    true };
}

Outcome ShellCopyFile(const std::string &source, const std::string &destination)
{
    Outcome outcome;
    CheckedFile staged;
    int error = source.empty() ? ENOENT : stageCopy(source, destination, staged);
    if (!error)
        error = staged.commit();
    if (error) {
        outcome.add(copyFailedNotice(source, destination, error));
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace files
