// Which capture controls of the main dialog are enabled, and how the
// Start/Stop button looks, in each phase of a capture.
#pragma once

#include "capture/capture_settings.h"

namespace capture {

enum class CapturePhase {
    Idle, // no capture thread
    Starting, // thread running, device not yet open and filtered
    Capturing, // the capture-running marker is set
    Stopping, // Stop requested, thread not yet ended
};

struct CaptureControlStates
{
    // True: "Stop Capture" with the stop image; false: "Start Capture" with the start image.
    bool startButtonShowsStop = false;
    bool startButtonEnabled = true;
    bool closeEnabled = true;
    // The interface combo box, check boxes 1003 and 1013 and 1019, the two
    // radio buttons, the "(Applies to TCP/UDP Only)" label, and the Clear,
    // Save, Load and About buttons.
    bool captureControlsEnabled = true;
    // The IP address control, the port edit and the five type boxes: each
    // enabled when captureControlsEnabled and its own rule hold.
    FilterControlEnabling filterControls;
};

CaptureControlStates captureControlStates(CapturePhase phase, const CaptureSettings &settings);

} // namespace capture
