#include "capture/helper/capture_helper.h"

#if defined(__SANITIZE_ADDRESS__)
#define BRINDLE_HELPER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINDLE_HELPER_ASAN 1
#endif
#endif

#ifdef BRINDLE_HELPER_ASAN
// Sanitizer builds: the helper starts with an empty environment, so the test
// run's ASAN_OPTIONS never reach it; these are the ones the run sets.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0:abort_on_error=1";
}
#endif

int main(int argc, char **argv)
{
    return capture::helper::runCaptureHelper(argc, argv);
}
