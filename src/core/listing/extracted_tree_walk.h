#pragma once

#include <QString>

namespace corvane {

class ErrorSink;
class EventPump;
class RowSink;

// Turns what the archiver extracted into the scratch folder `folder` (no
// trailing "/") into rows: one per extracted file (links included, never
// followed; folders give none), the archive path followed by the file's path
// inside the folder, handed on as bytes with the extracted file's size,
// modification time and kind (lstat: a link's own) attached
// (entry_details.h). Names that begin with "~" give no row (a folder so named
// is still walked). Order: the files directly in the folder first, then each
// folder's files level by level (breadth-first), each folder's entries in
// the listing order (fs::listingLess).
//
// Every folder is walked whatever its name or attributes: the names of an
// extracted archive are real names, unlike those the folder search of "Add
// All Zip Files In Folder" passes over. Folders are opened from their
// parent's handle, never by a path, so neither the depth of the tree nor the
// length of the scratch folder's own path decides what is listed, and the
// walk never leaves the scratch folder. Few handles stay open however wide a
// level is.
//
// A folder that does not exist gives no rows; a folder that went away, is
// no longer a folder or cannot be read is left out with everything below
// it. Any other failure to open or read a folder goes to errors under the
// folder search's location, and the walk goes on. A failure to take a row
// goes to the caller; the rows appended before it stay. Events run about
// once per folder.
//
// With RemoveFiles, every entry that is not a folder is removed right after
// its folder was read (rows and "~" names alike), so the removal of the
// tree that follows meets only folders and never reads a file's name again.
// A file that cannot be removed stays for that removal to deal with.
//
// With nested contents, a file that was looked into as an archive is
// followed right after its row by the rows of its contents' folder, walked
// the same way under the file's row as their archive path.
enum class AfterWalk { KeepFiles, RemoveFiles };
struct NestedContents;
void walkExtractedTree(const QString& folder, const QString& archivePath, RowSink& rows, EventPump& pump,
                       ErrorSink& errors, AfterWalk after = AfterWalk::KeepFiles,
                       const NestedContents* nested = nullptr);

} // namespace corvane
