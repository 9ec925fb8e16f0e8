// The process-wide paths fixed at start-up and read-only afterwards.
#pragma once

#include <string>

namespace files {

struct WorkingPaths
{
    std::string programDirectory; // ends with '/'
    std::string reportPath; // the HTML report, "pkttmp.html"
    std::string workingCapturePath; // the working capture file, "pcapture.cap"
};

} // namespace files
