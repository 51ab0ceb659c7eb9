/*
 * Maps an errno value onto Corvane's run-time error numbers and builds the failure from strerror's
 * text. A subject and reason are added only when a path is given.
 */
#include "platform/platform_error.h"

#include <cerrno>
#include <cstring>

namespace corvane {

PlatformError PlatformError::fromErrno(int err, const QString& what)
{
    int number = 0;
    // Read-only file systems count as permission denied. Every errno not listed gets 0.
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        number = PermissionDenied;
        break;
    case ENOENT:
    case ENOTDIR:
        number = PathNotFound;
        break;
    default:
        number = 0;
        break;
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(err));
    if (what.isEmpty())
        return PlatformError(reason, number);
    return PlatformError(reason + QStringLiteral(": ") + what, number, what, reason);
}

} // namespace corvane
