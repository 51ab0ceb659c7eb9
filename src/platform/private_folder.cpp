/*
 * Makes, locks, probes and removes private folders. mkdtemp makes the folder, and
 * lockPrivateFolder gives it a lock file held by flock. A clean-up can probe that lock with
 * takeFolderLock. removePrivateFolder empties the folder, then unlinks the lock file, then removes
 * the folder. Two helpers report, through statfs and statvfs, what the file system under a path is
 * and allows.
 */
#include "platform/private_folder.h"

#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace corvane {

namespace {

std::string lockPathOf(const QString& folder)
{
    return encodeNativePath(folder) + "/" + PrivateFolderLockName;
}

} // namespace

QString makePrivateFolder(const QString& parent, const QString& prefix)
{
    std::string templ = encodeNativePath(parent) + "/" + encodeNativePath(prefix) + "XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so templ ends up holding the new folder's path.
    if (!::mkdtemp(templ.data()))
        throw PlatformError::fromErrno(errno, decodeNativePath(templ));
    ::chmod(templ.c_str(), 0700);
    return decodeNativePath(templ);
}

UniqueFd lockPrivateFolder(const QString& folder)
{
    const std::string path = lockPathOf(folder);
    const std::string making = path + ".new";
    // O_EXCL with O_NOFOLLOW refuses any existing name or link at the temporary name.
    UniqueFd fd(::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid())
        throw PlatformError::fromErrno(errno, decodeNativePath(making));
    // link fails when "lock" already exists, so that name only appears once the file is locked.
    // errno is saved before unlink can change it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || ::link(making.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(making.c_str());
        throw PlatformError::fromErrno(error, decodeNativePath(path));
    }
    ::unlink(making.c_str());
    return fd;
}

FolderLock takeFolderLock(const QString& folder, UniqueFd& lock)
{
    UniqueFd fd(::open(lockPathOf(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid())
        return errno == ENOENT ? FolderLock::Missing : FolderLock::Unreadable;
    struct stat st {};
    // A non-regular file is reported as Held, so it is never taken.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return FolderLock::Held;
    lock = std::move(fd);
    return FolderLock::Taken;
}

void removePrivateFolder(const QString& folder)
{
    const QString lock = folder + QLatin1Char('/') + QLatin1String(PrivateFolderLockName);
    for (const fs::Entry& e : fs::listFolder(folder)) {
        const QString path = folder + QLatin1Char('/') + e.name;
        if (path == lock)
            continue;
        // listFolder does not follow links, so a link to a folder comes back as Link and only the
        // link itself is removed.
        if (e.kind == fs::Entry::Folder)
            fs::removeTree(path);
        else
            fs::removeFile(path);
    }
    const std::string nativeLock = encodeNativePath(lock);
    if (::unlink(nativeLock.c_str()) != 0 && errno != ENOENT)
        throw PlatformError::fromErrno(errno, lock);
    if (::rmdir(encodeNativePath(folder).c_str()) != 0) {
        const int err = errno;
        // Something arrived after the emptying: put a lock file (that
        // nobody holds) back, so the folder is still recognised next time.
        if (err != ENOENT)
            UniqueFd(::open(nativeLock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        throw PlatformError::fromErrno(err, folder);
    }
}

bool isRamFileSystem(const QString& path)
{
    struct statfs st {};
    if (::statfs(encodeNativePath(path).c_str(), &st) != 0)
        return false;
    return st.f_type == TMPFS_MAGIC || st.f_type == RAMFS_MAGIC;
}

bool allowsRunningPrograms(const QString& path)
{
    struct statvfs st {};
    if (::statvfs(encodeNativePath(path).c_str(), &st) != 0)
        return true; // no reading: the staged program's own check decides
    return (st.f_flag & ST_NOEXEC) == 0;
}

} // namespace corvane
