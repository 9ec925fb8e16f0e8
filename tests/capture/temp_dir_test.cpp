// A test's temporary folder goes also when its program crashes or is killed:
// no destructor runs then.
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(TempDirTest, AFolderGoesWithAProgramThatCrashesOrIsKilled)
{
    const testsupport::TempDir parentFolder; // the parent's own, which a child's crash leaves alone
    for (const int signal : { SIGSEGV, SIGBUS, SIGABRT, SIGTERM }) {
        SCOPED_TRACE(signal);
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            testsupport::TempDir folder;
            std::filesystem::create_directory(folder + "/inner");
            std::ofstream(folder + "/inner/file") << "bytes";
            const std::string path = folder.path() + "\n";
            (void)!write(pipeEnds[1], path.data(), path.size());
            if (signal == SIGSEGV) { // a real fault, not a raised signal, on a page that allows no access
                void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                *static_cast<volatile int *>(page) = 1;
            }
            raise(signal);
            _exit(0); // not reached
        }
        close(pipeEnds[1]);
        std::string path;
        char c;
        while (read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            path.push_back(c);
        close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Ended by the signal. Under a sanitizer a fault ends through the
        // sanitizer's report instead: an abort or a failing exit status.
        const bool fault = signal == SIGSEGV || signal == SIGBUS;
        if (WIFSIGNALED(status))
            EXPECT_TRUE(WTERMSIG(status) == signal || (kSanitized && fault && WTERMSIG(status) == SIGABRT))
                << WTERMSIG(status);
        else
            EXPECT_TRUE(kSanitized && fault && WIFEXITED(status) && WEXITSTATUS(status) != 0) << status;
        ASSERT_FALSE(path.empty());
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
        if (std::filesystem::exists(path))
            std::filesystem::remove_all(path);
    }
    EXPECT_TRUE(std::filesystem::is_directory(parentFolder.path()));
}

} // namespace
