// Start-up's offer of the working capture that an ended run left unsaved.
#pragma once

#include "capture/working_folder.h"
#include "files/capture_recovery.h"

#include <functional>

class CTidewellDlg;

namespace app {

// Asks whether to keep left (Yes is the default). Yes shows it in window as
// its unsaved working capture; No deletes the file, unless ending says the
// program is being ended meanwhile (a signal closed the question): then it
// stays for the next start.
void offerLeftCapture(CTidewellDlg &window, const files::LeftCapture &left,
                      const capture::FilePlace &workingCapture, const std::function<bool()> &ending);

} // namespace app
