#include "capture/helper/capture_helper.h"

int main(int argc, char **argv)
{
    return capture::helper::runCaptureHelper(argc, argv);
}
