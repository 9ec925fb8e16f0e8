// The capture statistics of the packets the event list shows, whatever
// their row order: the figures do not depend on it, so the packets are
// counted in file order.
#pragma once

#include "capture/job_progress.h"
#include "eventlist/event_rows.h"
#include "files/capture_statistics.h"

#include <optional>

// Nothing when progress was cancelled.
std::optional<files::CaptureStatistics> statisticsOfRows(
    const EventRows &rows, capture::JobProgress *progress = nullptr);
