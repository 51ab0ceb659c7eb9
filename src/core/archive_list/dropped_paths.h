#pragma once

#include <QString>
#include <QStringList>

class QMimeData;

namespace corvane {
class ArchiveListModel;
class ErrorSink;
class EventPump;

// The local paths a drop carries (Qt's file-list form: text/uri-list with
// file URLs), in payload order. Names that are not valid UTF-8 keep their
// bytes. Empty when the data holds no local file.
QStringList droppedFilePaths(const QMimeData* data);

// Appends what one dropped path gives: a file unchanged; a folder every file
// below it (breadth-first, "~" names and hidden + archive files left out),
// cleaned. A path that vanished or cannot be examined, and a folder that
// cannot be listed, are skipped.
void appendDroppedPath(ArchiveListModel& list, const QString& path, EventPump& pump, ErrorSink& errors);

} // namespace corvane
