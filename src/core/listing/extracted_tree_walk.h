#pragma once

#include <QString>

namespace corvane {

class ErrorSink;
class EventPump;
class RowSink;

// Turns what the archiver extracted into the scratch folder `folder` (no
// trailing "/") into rows: one per extracted file (links included, never
// followed; folders give none), the archive path followed by the file's path
// inside the folder. Names that begin with "~" give no row. Order: the files
// directly in the folder first, then each folder's files level by level
// (breadth-first), each folder in the listing order. A folder that does not
// exist gives no rows. A failure while reading the files goes to the caller;
// the rows appended before it stay. The folder search below reports its own
// failures to errors.
void walkExtractedTree(const QString& folder, const QString& archivePath, RowSink& rows, EventPump& pump,
                       ErrorSink& errors);

} // namespace corvane
