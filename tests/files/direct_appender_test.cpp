// A long text appended past the page cache arrives byte for byte after what
// the file held, whatever the sizes of the pieces and of the file's start,
// and a write that fails is told, never a success.
#include "files/direct_appender.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using files::DirectAppender;

// A text no two buffers of which are alike, so a block out of place shows.
std::string textOf(std::size_t size, unsigned seed)
{
    std::string text(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char &c : text) {
        state = state * 1664525u + 1013904223u;
        c = char(' ' + (state >> 24) % 95);
    }
    return text;
}

std::string contentsOf(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DirectAppender, AppendsEveryByteInOrderAfterWhatTheFileHeld)
{
    const testsupport::TempDir dir;
    constexpr std::size_t kBuffer = DirectAppender::kBufferBytes;
    const struct
    {
        std::size_t held; // bytes in the file before
        std::size_t text;
        std::size_t piece; // appended in pieces of this size
    } cases[] = {
        { 0, 100, 100 }, // shorter than a block: never leaves the page cache
        { 0, 3 * kBuffer, kBuffer }, // whole buffers only
        { 123, 2 * kBuffer + 5000, 1 << 20 }, // a start off the block boundary and an end inside a buffer
        { 4095, kBuffer + 1, 777 }, // pieces across the boundary and the buffers
        { 4096, kBuffer - 1, kBuffer - 1 },
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(index);
        const std::string path = dir + "/out" + std::to_string(index++);
        const std::string held = textOf(c.held, 1);
        std::ofstream(path, std::ios::binary) << held;
        const std::string text = textOf(c.text, 2);
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const int flags = ::fcntl(fd, F_GETFL);
        {
            DirectAppender out(fd);
            for (std::size_t at = 0; at < text.size(); at += c.piece)
                ASSERT_EQ(out.append(std::string_view(text).substr(at, c.piece)), 0);
            EXPECT_EQ(out.finish(), 0);
            EXPECT_EQ(out.written(), text.size());
        }
        EXPECT_EQ(::fcntl(fd, F_GETFL), flags); // back in its usual mode
        EXPECT_EQ(::close(fd), 0);
        const std::string got = contentsOf(path);
        ASSERT_EQ(got.size(), held.size() + text.size());
        EXPECT_TRUE(got == held + text);
    }
}

// Appenders to several files from one pool, one finishing while the next
// fills (as the pages of a report are written): a buffer given back and
// taken again never carries one file's bytes into another.
TEST(DirectAppender, AppendersOfOnePoolKeepTheirFilesApart)
{
    const testsupport::TempDir dir;
    files::AppendBufferPool pool;
    std::unique_ptr<DirectAppender> previous;
    int previousFd = -1;
    std::vector<std::string> texts;
    for (int file = 0; file < 4; ++file) {
        texts.push_back(textOf(file % 2 ? DirectAppender::kBufferBytes + 4096 * file + 1 : 3 * 4096 + 5, unsigned(file + 7)));
        const int fd = ::open((dir + "/page" + std::to_string(file)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        auto out = std::make_unique<DirectAppender>(fd, &pool);
        ASSERT_EQ(out->append(texts.back()), 0);
        if (previous) {
            EXPECT_EQ(previous->finish(), 0);
            previous.reset();
            EXPECT_EQ(::close(previousFd), 0);
        }
        previous = std::move(out);
        previousFd = fd;
    }
    EXPECT_EQ(previous->finish(), 0);
    previous.reset();
    EXPECT_EQ(::close(previousFd), 0);
    for (int file = 0; file < 4; ++file)
        EXPECT_TRUE(contentsOf(dir + "/page" + std::to_string(file)) == texts[std::size_t(file)]) << file;
}

// The file may grow no further than a limit set off a block boundary: the
// write that reaches it fails (here and now, or on the writing thread),
// and that failure is what the appender reports.
TEST(DirectAppender, AFailedWriteIsTold)
{
    const testsupport::TempDir dir;
    const std::string path = dir + "/limited";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        const rlimit limit { DirectAppender::kBufferBytes + 123, DirectAppender::kBufferBytes + 123 };
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        int error = 0;
        {
            DirectAppender out(fd);
            const std::string text = textOf(3 * DirectAppender::kBufferBytes, 3);
            error = out.append(text);
            const int finished = out.finish();
            error = error ? error : finished;
        }
        _exit(error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the failure was not told as EFBIG; 2: no setup";
}

} // namespace
