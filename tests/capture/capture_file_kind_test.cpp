// Only regular files are read as captures: a FIFO or a folder at the path is
// refused at once instead of holding the reader (and with it the program's
// exit) until somebody writes.
#include "capture/capture_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

TEST(CaptureFileKind, NonRegularFilesAreRefusedWithoutWaiting)
{
    const TempDir dir;
    const std::string fifo = dir + "/pcapture.cap";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir + "/folder.cap";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);

    for (const std::string &path : { fifo, folder }) {
        auto opening = std::async(std::launch::async, [path] {
            std::string error;
            const bool opened = capture::CaptureFile::open(path, &error) != nullptr;
            return std::make_pair(opened, error);
        });
        if (opening.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            ADD_FAILURE() << path << " held the reader";
            // Let a blocked reader go (each open waits for a writer), so the
            // failure ends instead of hanging the run.
            while (opening.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
        }
        const auto [opened, error] = opening.get();
        EXPECT_FALSE(opened) << path;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << path << ": " << error;
    }
}
