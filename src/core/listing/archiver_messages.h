#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace corvane {

// What the archiver wrote to its standard error while it extracted one
// archive, read for what a user needs to know.

// The reason in the archiver's own words: its non-empty lines joined by "; ",
// without the bare "ERROR:"/"ERRORS:" headings and the lines that only repeat
// the archive's path; at most about 500 characters. Empty when it said
// nothing. A path the archiver names inside one of the scratchFolders (by
// its absolute path or by the name it was given) is told as the path inside
// the archive, so the reason is the same whichever folder the archive was
// extracted into.
QString archiverReason(const QByteArray& errorText, const QString& archivePath, const QStringList& scratchFolders = {});

// The inner paths of the entries it could not decrypt ("Wrong password").
// The archiver deletes what it could not decrypt from a 7z archive; these
// still name the entries the archive holds.
QStringList undecryptedEntries(const QByteArray& errorText);

// What an exit code of the archiver means, for when it said nothing itself.
QString exitCodeMeaning(int32_t exitCode);

// True when it stopped because the disk was full.
bool reportsFullDisk(const QByteArray& errorText);

// Makes an empty file for each inner path inside folder, where nothing is yet,
// so the walk lists the entry in its place. Inner paths are made safe the way
// the archiver makes them (empty, "." and ".." parts and a leading "/"
// dropped); nothing is ever made outside folder or through a link. Failures
// are skipped: an entry that cannot be made simply gets no row.
void makeEntryPlaceholders(const QString& folder, const QStringList& innerPaths);

} // namespace corvane
