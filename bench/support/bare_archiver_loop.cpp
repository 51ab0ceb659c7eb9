/*
 * Benchmark support that times a bare extraction loop with nothing around the archiver.
 * stageBareArchiver creates a run folder and stages the carried archiver's library and program
 * into it. bareArchiverLoop then starts that program once per archive, extracting into the run's
 * scratch folder, counting what landed there and deleting it before the next archive. countFiles
 * and median are small helpers for reading the results.
 */
#include "bare_archiver_loop.h"

#include "core/listing/archiver_command.h"
#include "core/listing/run_folder.h"
#include "platform/resource_store.h"
#include "platform/system_services.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

namespace corvane {

RunFolder stageBareArchiver(const QString& folder)
{
    // The pump and resource store exist only for these two staging calls; the library is staged
    // before the program, and the run folder is returned once both are done.
    QtEventPump pump;
    EmbeddedResourceStore resources;
    RunFolder run = RunFolder::create(folder);
    stageArchiverLibrary(pump, resources, run);
    stageArchiverProgram(pump, resources, run);
    return run;
}

BareLoopResult bareArchiverLoop(const QStringList& archives, const RunFolder& run)
{
    BareLoopResult r;
    const QString scratch = run.scratchFolder();
    // Nanoseconds summed over all archives: each process from start to exit plus each scratch
    // removal, but not the file count, which falls between the two timed spans.
    qint64 ns = 0;
    for (const QString& path : archives) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.setWorkingDirectory(run.path());
        // All three standard streams go to the null device, so nothing is piped back and no output
        // is held in memory for the child.
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(run.archiverProgramPath(), archiverArguments(ScratchFolderName, absoluteArchivePath(path)));
        // Waits with no timeout; if the start fails, waitForFinished is skipped and ran is false.
        const bool ran = p.waitForStarted(-1) && p.waitForFinished(-1);
        ns += t.nsecsElapsed();
        // A failed start, a crash or a nonzero exit code each count as one failure; only the first
        // failing archive's path and exit code go into note.
        if (!ran || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            if (r.failures++ == 0)
                r.note = QStringLiteral("%1: 7z exit %2").arg(path).arg(p.exitCode());
        }
        // Counted before the removal and outside the timed spans, so each archive adds only what
        // its own extraction left in the scratch folder.
        r.files += countFiles(scratch);
        t.restart();
        QDir(scratch).removeRecursively();
        ns += t.nsecsElapsed();
    }
    // For example, two archives at 1.5e9 ns each give 3.0 seconds.
    r.seconds = ns / 1e9;
    return r;
}

qint64 countFiles(const QString& folder)
{
    qint64 n = 0;
    // Counts files, including hidden and system ones, in every subfolder; folders themselves are
    // not counted, and a folder that does not exist yields 0.
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

// The list is taken by value, so sorting it leaves the caller's list untouched.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // An odd count takes the middle value, so {3,1,2} sorts to {1,2,3} and gives 2; an even count
    // averages the two middle values, so {4,1,3,2} gives (2+3)/2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace corvane
