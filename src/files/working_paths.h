// The process-wide paths fixed at start-up and read-only afterwards.
#pragma once

#include "capture/working_folder.h"

#include <memory>
#include <string>

namespace files {

using capture::FilePlace;

inline constexpr char kReportFileName[] = "pkttmp.html";
inline constexpr char kWorkingCaptureFileName[] = "pcapture.cap";

struct WorkingPaths
{
    std::string programDirectory; // ends with '/'
    // Absolute paths, for reading, messages and the programs we start.
    std::string reportPath; // the HTML report, "pkttmp.html"
    std::string workingCapturePath; // the working capture file, "pcapture.cap"
    // The folder of both, open and checked; every write there goes through
    // it. Null: the paths are used as they are (paths a test gave by hand).
    std::shared_ptr<const capture::WorkingFolder> folder {};

    FilePlace report() const { return placeOf(kReportFileName, reportPath); }
    FilePlace workingCapture() const { return placeOf(kWorkingCaptureFileName, workingCapturePath); }

private:
    FilePlace placeOf(const char *name, const std::string &path) const
    {
        return folder ? folder->place(name) : FilePlace(path);
    }
};

} // namespace files
