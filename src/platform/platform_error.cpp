#include "platform/platform_error.h"

#include <cerrno>
#include <cstring>

namespace corvane {

PlatformError PlatformError::fromErrno(int err, const QString& what)
{
    int number = 0;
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
    QString text = QString::fromLocal8Bit(std::strerror(err));
    if (!what.isEmpty())
        text += QStringLiteral(": ") + what;
    return PlatformError(text, number);
}

} // namespace corvane
