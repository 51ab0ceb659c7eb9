#pragma once

// Helpers for tests that watch what a listing leaves behind: archivers still
// running, files still in a folder.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace corvane {

// Every entry of a folder (hidden ones too), by name.
QStringList entriesOf(const QString& folder);

// The live 7z processes (zombies left out) whose program, arguments or
// working folder lie inside folder.
QList<pid_t> archiversInside(const QString& folder);

} // namespace corvane
