/*
 * Starts from the struct's defaults, which Idle keeps, and changes only what the phase requires.
 */
#include "capture/capture_control_states.h"

namespace capture {

CaptureControlStates captureControlStates(CapturePhase phase, const CaptureSettings &settings)
{
    CaptureControlStates states;
    switch (phase) {
    case CapturePhase::Idle:
        break;
    case CapturePhase::Starting:
    case CapturePhase::Capturing:
        states.startButtonShowsStop = true;
        states.closeEnabled = false;
        states.captureControlsEnabled = false;
        return states; // every filter control off
    case CapturePhase::Stopping:
        // Unlike Starting and Capturing, this phase keeps captureControlsEnabled true and the
        // start look, and its filter controls still follow the settings.
        states.startButtonEnabled = false;
        states.closeEnabled = false;
        break;
    }
    states.filterControls = filterControlEnabling(settings);
    return states;
}

} // namespace capture
