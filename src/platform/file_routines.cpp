/*
 * Wraps fs calls with the listing run's habits: writes yield first and skip anything already
 * there, deletes fall back to opening up the parent folder and swallow failures, and folder
 * removal drops a trailing slash and removes a link rather than following it. Only PlatformError
 * is caught.
 */
#include "platform/file_routines.h"

#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

void writeBytesToNewFile(EventPump& pump, const QByteArray& bytes, const QString& path, unsigned mode)
{
    pump.yield();
    // Anything at the path, even a dangling link or a folder, counts as present and is left
    // untouched.
    if (fs::exists(path))
        return;
    fs::writeNewFile(path, bytes, mode);
}

void deleteFileQuietly(EventPump& pump, const QString& path)
{
    pump.yield();
    try {
        fs::removeFile(path);
    } catch (const PlatformError&) {
        // A failed plain unlink is tried once more after the folder is opened up; a second failure
        // is dropped.
        try {
            forceDeleteFile(path);
        } catch (const PlatformError&) {
        }
    }
}

void forceDeleteFile(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
    const std::string nativeFolder = encodeNativePath(folder);
    struct stat st {};
    // Only a folder the effective user owns that lacks owner write or search gets those bits
    // added, its other bits kept.
    if (::stat(nativeFolder.c_str(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0300) != 0300)
        ::chmod(nativeFolder.c_str(), (st.st_mode & 07777) | 0300);
    fs::removeFile(path);
}

void removeFolder(const QString& path)
{
    QString p = path;
    if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (fs::isLink(p)) {
        fs::removeFile(p);
        return;
    }
    if (fs::isFolder(p))
        fs::removeTree(p);
}

void removeFileQuietly(const QString& path)
{
    try {
        fs::removeFile(path);
    } catch (const PlatformError&) {
    }
}

void removeFolderQuietly(const QString& path)
{
    try {
        if (fs::isFolder(path))
            removeFolder(path);
    } catch (const PlatformError&) {
    }
}

} // namespace corvane
