#pragma once

#include <QString>
#include <QStringList>

namespace corvane {

// The folder, relative to the run's private folder, that the archiver
// extracts into. The archiver starts in the private folder and is given this
// relative name: 7-Zip replaces every "*" in its output folder by the
// archive's name, so the full path of a temporary folder with a "*" in it
// would send the files to another folder outside the private one.
inline const QString ScratchFolderName = QStringLiteral("tempUnzip");

// The arguments that have the archiver extract one archive into the scratch
// folder, as one vector (no shell ever sees them, nothing is re-split):
// "x" (extract with inner paths), "-y" (assume Yes), "-p" (an empty
// password, so an encrypted entry fails at once instead of asking), "-spd"
// (the archive path is a name, not a wildcard), "-o" joined to the output
// folder with a trailing "/", "--" (nothing after it is a switch), and the
// archive path.
QStringList archiverArguments(const QString& outputFolder, const QString& archivePath);

// The archive path as the archiver must get it when it starts in another
// folder: a relative path is made absolute against the current folder.
QString absoluteArchivePath(const QString& archivePath);

} // namespace corvane
