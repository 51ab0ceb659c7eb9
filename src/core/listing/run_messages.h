#pragma once

#include <QString>

#include <cstdint>

namespace corvane {

struct FreeSpaceGuard;

// The texts a listing run tells the user in its own words (7-Zip's own
// words are read in archiver_messages.h).

// A size for people: "512 B", "12.5 MiB", "3.0 GiB".
QString readableSize(uint64_t bytes);

// The outcome's reason for an archive whose archiver the free-space guard
// stopped: what was left of the file system.
QString fullDiskReason(const FreeSpaceGuard& space);

// The one error report of a run whose archiver the free-space guard stopped.
QString fullDiskMessage(const QString& archive, const FreeSpaceGuard& space);

// The same report with the archive left out, for a line that names it first
// ("ARCHIVE: Disk full: the archiver was stopped because ...").
QString fullDiskMessageAfterPath(const FreeSpaceGuard& space);

} // namespace corvane
