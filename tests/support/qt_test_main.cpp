#include "capture/helper_process.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    // Test programs do not live beside the helper.
    capture::setCaptureHelperPath(BRINDLE_CAPTURE_HELPER);
    return RUN_ALL_TESTS();
}
