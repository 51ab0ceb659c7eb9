#pragma once

#include <QByteArray>
#include <QString>

namespace corvane {

class EventPump;

// File chores of the listing run: writing its staged files, deleting them
// quietly, removing scratch folders. They act and let events run; asking
// what is at a path (whether anything is, whether it is a folder) is
// file_system.h's job (fs::exists, fs::isFolder). Paths use "/" as
// separator.

// Yields once, then writes bytes to a new file at path unless something is
// already there. The file is created exclusively, never through a link, with
// the given permissions; failures go to the caller.
void writeBytesToNewFile(EventPump& pump, const QByteArray& bytes, const QString& path, unsigned mode = 0600);

// Yields once, then deletes one file (or link); never fails.
void deleteFileQuietly(EventPump& pump, const QString& path);

// Deletes one file even when its folder denies it, if the user owns that
// folder; failures go to the caller.
void forceDeleteFile(const QString& path);

// Deletes a folder with everything below it when it exists; a trailing
// separator is ignored. Links are removed, never followed.
void removeFolder(const QString& path);

// The same, for what is left over: a file (or link) and a folder removed
// when they are there, any failure ignored.
void removeFileQuietly(const QString& path);
void removeFolderQuietly(const QString& path);

} // namespace corvane
