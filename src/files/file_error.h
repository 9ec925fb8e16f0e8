// The one way a failed file step is told to the user: the errno of the
// failed call picks the cause text; the box beeps and carries the error icon.
#pragma once

#include "files/outcome.h"

namespace files {

// The cause text for an errno value.
const char *fileErrorText(int error);

// The message for a failed open, read, write, seek or close. The caller has
// already aborted (closed) the file.
Notice ReportFileError(int error);

} // namespace files
