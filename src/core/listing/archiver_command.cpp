/*
 * Builds the archiver's command line for extracting one archive, and makes a relative archive path
 * absolute against the current folder so it still resolves once the archiver starts in another
 * folder.
 */
#include "core/listing/archiver_command.h"

#include <QDir>

namespace corvane {

QStringList archiverArguments(const QString& outputFolder, const QString& archivePath)
{
    return QStringList{QStringLiteral("x"),
                       QStringLiteral("-y"),
                       QStringLiteral("-p"),
                       QStringLiteral("-spd"),
                       QStringLiteral("-o") + outputFolder + QLatin1Char('/'),
                       QStringLiteral("--"),
                       archivePath};
}

QString absoluteArchivePath(const QString& archivePath)
{
    // For example, "a.zip" with current folder "/home/u" gives "/home/u/a.zip".
    if (archivePath.isEmpty() || archivePath.startsWith(QLatin1Char('/')))
        return archivePath;
    return QDir::currentPath() + QLatin1Char('/') + archivePath;
}

} // namespace corvane
