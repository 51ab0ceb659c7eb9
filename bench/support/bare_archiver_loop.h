#pragma once

#include "core/listing/run_folder.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvane {

// The carried archiver, staged once in a run folder of its own inside
// folder (which must exist), for a bare loop of it.
RunFolder stageBareArchiver(const QString& folder);

// What a bare loop took: its seconds, the files it extracted, and the
// archives it did not extract cleanly (the first told in note).
struct BareLoopResult {
    double seconds = 0;
    qint64 files = 0;
    int failures = 0;
    QString note;
};

// The staged archiver extracts each archive into the run's scratch folder
// on disk, which is then removed; one archive at a time, one process each.
// The extracted files are counted with the clock stopped.
BareLoopResult bareArchiverLoop(const QStringList& archives, const RunFolder& run);

// The files (and links) under a folder, symbolic links not followed.
qint64 countFiles(const QString& folder);

double median(QList<double> values);

} // namespace corvane
