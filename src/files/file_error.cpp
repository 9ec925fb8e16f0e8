/*
 * Maps an errno value to one of a fixed set of cause texts and wraps it in an error notice that
 * beeps; a value without a case, 0 included, gets the unknown error text.
 */
#include "files/file_error.h"

#include "files/file_messages.h"

#include <cerrno>

namespace files {

const char *fileErrorText(int error)
{
    switch (error) {
    case ENOENT:
        return messages::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return messages::kPathInvalid;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return messages::kAccessDenied;
    case EIO:
        return messages::kHardwareError;
    case ENOSPC:
    case EDQUOT:
        return messages::kDiskFull;
    default:
        return messages::kUnknownDiskError;
    }
}

Notice ReportFileError(int error)
{
    return Notice { fileErrorText(error), NoticeIcon::Error, true };
}

} // namespace files
