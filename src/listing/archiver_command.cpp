/*
 * Builds the archiver's extract arguments as one fixed vector, joining the output switch to the
 * folder plus a slash, archive path last.
 */
#include "listing/archiver_command.h"

QStringList archiverArguments(const QString& scratchFolder, const QString& archivePath)
{
    return QStringList{QStringLiteral("x"),
                       QStringLiteral("-y"),
                       QStringLiteral("-p"),
                       QStringLiteral("-spd"),
                       QStringLiteral("-o") + scratchFolder + QLatin1Char('/'),
                       QStringLiteral("--"),
                       archivePath};
}
