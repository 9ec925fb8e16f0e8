// The capture limits in the settings, section "CaptureLimits".
#pragma once

#include "capture/capture_limits.h"

class QSettings;

namespace capture {

// Missing or unreadable values are no limit; larger ones the largest allowed.
CaptureLimits loadCaptureLimits(QSettings &store);
void saveCaptureLimits(QSettings &store, const CaptureLimits &limits);

} // namespace capture
