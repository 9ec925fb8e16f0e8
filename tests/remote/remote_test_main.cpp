// The remote capture tests' program. As root it first moves into a mount
// namespace of its own whose mounts propagate nowhere: the passwd file the
// tests lay over the real one (so that ssh finds their keys, not the user's)
// is then gone with the program, whatever way it ends.
#include "capture/helper_process.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (geteuid() == 0
        && (unshare(CLONE_NEWNS) != 0
            || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)) {
        std::perror("remote_tests: private mount namespace");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    capture::setCaptureHelperPath(BRINDLE_CAPTURE_HELPER);
    return RUN_ALL_TESTS();
}
