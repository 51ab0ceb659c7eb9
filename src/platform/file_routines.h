#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace corvane {

class EventPump;

// The small file and folder routines the listing run and the folder search
// share. Paths use "/" as separator.

// True when something (a file, a folder, a link) is at path; never fails.
bool fileIsPresent(const QString& path);

// Yields once, then writes bytes to a new file at path unless something is
// already there. The file is created exclusively, never through a link, with
// the given permissions; failures go to the caller.
void writeBytesToNewFile(EventPump& pump, const QByteArray& bytes, const QString& path, unsigned mode = 0600);

// Yields once, then deletes one file (or link); never fails.
void deleteFileQuietly(EventPump& pump, const QString& path);

// Deletes one file even when its folder denies it, if the user owns that
// folder; failures go to the caller.
void forceDeleteFile(const QString& path);

// true: a folder; false: something else; empty: nothing readable at path.
std::optional<bool> isDirectory(const QString& path);

// Deletes a folder with everything below it when it exists; a trailing
// separator is ignored. Links are removed, never followed.
void removeFolder(const QString& path);

} // namespace corvane
