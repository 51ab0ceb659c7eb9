#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace corvane {

// "Add Zip File(s)" takes at most what fits one answer string of a fixed
// size: for one file its full path; for several, the folder and then each
// name, separated by NUL characters, ended by one more NUL. Qt's dialog
// answers with a list of full paths and has no such limit, so the length that
// answer string would have is checked against the limit here; a larger
// selection is refused with a hint to use "Add All".

// The size of that answer buffer, in characters.
constexpr int OpenDialogBufferSize = 30000;

// The failure number of a selection too long for the buffer.
constexpr int OpenDialogBufferTooSmall = 20476;

// The folder part of a full path ("/" for a file in the root, "" when the
// path names no folder) and its bare name.
QString folderOf(const QString& path, QChar separator = QLatin1Char('/'));
QString nameOf(const QString& path, QChar separator = QLatin1Char('/'));

// The length of the answer string for these chosen paths, its final
// NUL included: one path alone, or the first path's folder followed by each
// name, every part followed by one NUL.
qsizetype openDialogAnswerLength(const QStringList& paths, QChar separator = QLatin1Char('/'));

// True when that answer fits the buffer.
bool openDialogAnswerFits(const QStringList& paths, QChar separator = QLatin1Char('/'));

// The archive-list entries the chosen paths give, in the dialog's order: a
// single path unchanged; several as folder + separator + name, cleaned of
// doubled separators.
QStringList openDialogEntries(const QStringList& paths, QChar separator = QLatin1Char('/'));

} // namespace corvane
