// brindle-capture: the only part of the program that holds the capture
// rights. It opens one device, sets the filter, gives up every capability,
// then writes packets to the file descriptor it was handed and reports on
// the pipe it was handed (helper_protocol.h) until SIGTERM or SIGINT.
#pragma once

namespace capture::helper {

// The whole program; returns its exit status: 0 after a capture that ended
// as asked, 1 after a reported failure or when the window stopped reading its
// reports, 2 when the arguments were refused.
int runCaptureHelper(int argc, char **argv);

} // namespace capture::helper
