#pragma once

#include <QString>
#include <QStringList>

// The arguments that have the archiver extract one archive into the scratch
// folder, as one vector (no shell ever sees them, nothing is re-split):
// "x" (extract with inner paths), "-y" (assume Yes), "-p" (an empty
// password, so an encrypted entry fails at once instead of asking), "-spd"
// (the archive path is a name, not a wildcard), "-o" joined to the scratch
// folder with a trailing "/", "--" (nothing after it is a switch), and the
// archive path.
QStringList archiverArguments(const QString& scratchFolder, const QString& archivePath);
