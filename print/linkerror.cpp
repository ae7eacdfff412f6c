/*
 * Sorts errno and Win32 error codes into LinkError kinds through two independent, stateless
 * switches, where a code that no case names becomes System, so that even 0 gives a kind other than
 * None and reads as an error.
 */
#include "linkerror.h"

#include <cerrno>

namespace print {

LinkError::Kind kindFromErrno(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return LinkError::Kind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return LinkError::Kind::AccessDenied;
    case EBUSY:
#if EWOULDBLOCK != EAGAIN
    // Left out where both names have the same value, since duplicate case labels do not compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN: // a lock held by another process
        return LinkError::Kind::Busy;
    case EIO:
    case ENXIO:
    case ENODEV:
        return LinkError::Kind::Gone;
    default:
        return LinkError::Kind::System;
    }
}

LinkError::Kind kindFromWin32(unsigned long error) {
    // The values of winerror.h, spelled out so that this table builds and is tested anywhere.
    enum : unsigned long {
        kFileNotFound = 2,
        kPathNotFound = 3,
        kAccessDenied = 5,
        kBadCommand = 22,
        kGenFailure = 31,
        kSharingViolation = 32,
        kBadNetName = 67,
        kInvalidName = 123,
        kOperationAborted = 995,
        kDeviceNotConnected = 1167,
    };
    switch (error) {
    case kFileNotFound:
    case kPathNotFound:
    case kBadNetName:
    case kInvalidName:
        return LinkError::Kind::NotFound;
    // Gives plain AccessDenied; neither table yields BusyOrDenied, so a caller that wants it has
    // to choose it itself.
    case kAccessDenied:
        return LinkError::Kind::AccessDenied;
    case kSharingViolation:
        return LinkError::Kind::Busy;
    case kDeviceNotConnected:
    case kBadCommand:
    case kGenFailure:
    case kOperationAborted:
        return LinkError::Kind::Gone;
    default:
        return LinkError::Kind::System;
    }
}

} // namespace print
