/*
 * Words the messages of a listing run whose archiver the free-space guard stopped, using the
 * guard's outOfInodes flag, the free bytes or file entries it saw and the reserve it keeps. The
 * file-entry wording is chosen whenever outOfInodes is set, and the byte wording otherwise, with
 * both byte counts passed through readableSize. The two error reports share spaceLeft and the
 * closing CutShort sentence, while fullDiskReason words the outcome's reason on its own.
 */
#include "core/listing/run_messages.h"

#include "core/listing/archiver_wait.h"

namespace corvane {

QString readableSize(uint64_t bytes)
{
    // Under 1024 the count is shown whole, with no decimal, so 512 gives "512 B".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    static const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double v = double(bytes) / 1024.0;
    int unit = 0;
    // Divides until the value is under 1024 or the unit is EiB, the last one: 1572864 bytes gives
    // 1536 KiB, then 1.5 and "1.5 MiB".
    while (v >= 1024.0 && unit < 5) {
        v /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(QString::number(v, 'f', 1), QLatin1String(units[unit]));
}

QString fullDiskReason(const FreeSpaceGuard& space)
{
    if (space.outOfInodes)
        return QStringLiteral("stopped: the temporary folder's file system had only %1 free file entries left (the "
                              "listing keeps %2 free); the list is cut short")
            .arg(space.freeInodesSeen)
            .arg(space.inodeReserve);
    return QStringLiteral("stopped: the temporary folder's file system had only %1 free (the listing keeps %2 "
                          "free); the list is cut short")
        .arg(readableSize(space.freeBytesSeen), readableSize(space.reserveBytes));
}

namespace {

QString spaceLeft(const FreeSpaceGuard& space)
{
    // Worded to follow "because" in both error reports.
    return space.outOfInodes ? QStringLiteral("only %1 free file entries were left (the listing keeps %2 free)")
                                   .arg(space.freeInodesSeen)
                                   .arg(space.inodeReserve)
                             : QStringLiteral("only %1 was left free (the listing keeps %2 free)")
                                   .arg(readableSize(space.freeBytesSeen), readableSize(space.reserveBytes));
}

const char* const CutShort = "The files extracted so far are listed; later archives of this run are cut short the "
                             "same way without another message.";

} // namespace

QString fullDiskMessage(const QString& archive, const FreeSpaceGuard& space)
{
    return QStringLiteral("Disk full: the archiver was stopped while extracting %1 because %2. %3")
        .arg(archive, spaceLeft(space), QLatin1String(CutShort));
}

QString fullDiskMessageAfterPath(const FreeSpaceGuard& space)
{
    return QStringLiteral("Disk full: the archiver was stopped because %1. %2")
        .arg(spaceLeft(space), QLatin1String(CutShort));
}

} // namespace corvane
