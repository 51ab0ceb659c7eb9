#pragma once

#include "platform/unique_fd.h"

#include <QString>

namespace corvane {

// A private folder: made fresh under a parent folder, exclusively (never
// through a link), with owner-only permissions (0700), and marked as in use
// by a lock on the file "lock" inside it. The system drops the lock when the
// process that holds it ends in any way, which is what tells a folder that
// is still in use from one left behind.

// The lock file's name inside a private folder.
constexpr const char* PrivateFolderLockName = "lock";

// Makes a new folder under parent named prefix and six letters or digits,
// mode 0700. Throws PlatformError.
QString makePrivateFolder(const QString& parent, const QString& prefix);

// Takes the lock of a new private folder, held for as long as the returned
// descriptor is open. The lock file is made and locked under another name
// and only then given its own: a clean-up that opened "lock" between its
// making and its locking would take the lock itself and remove a folder in
// use. Throws PlatformError.
UniqueFd lockPrivateFolder(const QString& folder);

// What a clean-up finds of an existing private folder's lock.
enum class FolderLock {
    Taken,   // nobody held it: the caller holds it now
    Held,    // another descriptor holds it, or the lock file is not a plain file
    Missing, // no lock file
    Unreadable
};
// Tries to take the lock of an existing private folder, without waiting.
FolderLock takeFolderLock(const QString& folder, UniqueFd& lock);

// Removes a private folder with everything in it, its lock file last: a
// removal that fails half way (a name that cannot go, something still
// writing into the folder) leaves the lock file, so the folder is still
// known as a private folder and a later clean-up finishes the job. Throws
// PlatformError.
void removePrivateFolder(const QString& folder);

// Whether the file system that holds path keeps its files in memory (tmpfs,
// ramfs).
bool isRamFileSystem(const QString& path);

// Whether programs may be run from the file system that holds path (false
// when it is mounted noexec; true when that cannot be read).
bool allowsRunningPrograms(const QString& path);

} // namespace corvane
