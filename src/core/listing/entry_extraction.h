#pragma once

#include "core/listing/archiver_wait.h"
#include "core/listing/run_folder.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace corvane {

class EventPump;
class FreeSpace;
class ProcessLauncher;
class ResourceStore;

// Extracts one entry of an archive with the carried 7-Zip into a private
// folder of its own, so the desktop can open it with its application. The
// folder is a run folder (run_folder.h: made like mkdtemp under the
// temporary folder, owner-only, locked while it lives), so a folder left by
// a process that ended without its clean-up is removed by the next run. It
// stays while the extraction object lives (the application reads the file
// after the extraction ended) and goes with it, or on release().
//
// The entry's name comes from the archive and may hold anything: it is
// given to the archiver as one argument after "--", with "-spd" so that "*",
// "?" and "[" in it are plain characters, and "-p" so that an encrypted
// entry fails at once instead of asking for a password. Afterwards the file
// counts only where the name puts it inside the folder, as a regular file
// reached through no symbolic link.
//
// A row inside an archive within the archive ("sub/inner.jar/META-INF/x.txt"
// when inner.jar was looked into) is no entry of the archive itself. When
// the inner path does not come out whole, it is followed level by level, all
// inside the one private folder: at each part named like an archive the
// nested listing looks into (setNestedExtensions), that file is extracted
// and, when it comes out as a regular file, the rest of the path is taken
// from it the same way. A file that is one compressed stream is judged by
// its content as the nested listing judges it: it is extracted whole, and
// when its one file is a tar the rest is taken from the tar (the listing
// shows a compressed tar's files directly under it). Every level is
// extracted as the entry itself is: the name after "--" with "-spd" and
// "-p", under the free-space guard, and a file counts only as a regular file
// inside the folder reached through no link. A level that fails says so
// with its path inside the archive ("sub/enc.zip: Wrong password : x.txt");
// once the entry is there, the levels above it are removed.
class EntryExtraction : public QObject {
    Q_OBJECT
public:
    EntryExtraction(ProcessLauncher& processes, ResourceStore& resources, EventPump& pump,
                    FreeSpace* freeSpace = nullptr, QObject* parent = nullptr);
    ~EntryExtraction() override; // ends an archiver still running, removes the folder

    // Starts extracting innerPath ("dir/name", as the row gives it) of
    // archive. True when the archiver started: finished() follows. False
    // when it could not: reason() says why, and nothing follows.
    bool start(const QString& archive, const QString& innerPath);

    // After finished(): the extracted file, or empty when it is not there as
    // it should be; then reason() says why.
    const QString& filePath() const { return m_filePath; }
    const QString& reason() const { return m_reason; }

    // The private folder (empty before start() and after release()).
    QString folder() const { return m_folder.path(); }
    // Stops the archiver and removes the private folder with what it holds.
    void release();
    // The archiver is at work (finished() is still to come).
    bool isRunning() const { return m_wait.isRunning(); }

    // Names ending in "." and one of these (any case) are where an inner
    // path may go on inside an archive within the archive (none: the inner
    // path is one entry of the archive, nothing else is tried).
    void setNestedExtensions(const QStringList& extensions) { m_extensions = extensions; }

    // Tests with scripted archivers poll faster.
    void setPollInterval(int ms) { m_wait.setPollInterval(ms); }

signals:
    void finished();

private:
    // What the archiver is asked for in a run.
    enum class Step {
        Entry,  // the rest of the inner path, whole
        Part,   // the first parts of it, a file named like an archive
        Stream, // everything of a compressed stream
    };

    void archiverEnded(int32_t exitCode);
    bool fail(const QString& reason);
    void finishWith(const QString& reason);
    bool run(Step step, const QString& name);
    void enterLevel(const QString& archive, const QString& shown, const QString& rest);
    void beginLevel(const QString& rest);
    void tryNext();
    void streamExtracted(const QString& output);
    bool descendInto(const QString& output, const QString& part, const QString& rest);
    void found(const QString& path);
    QString levelReason(const QString& reason) const;
    std::vector<int> splitsOf(const QString& innerPath) const;
    QString outputPath(const QString& name) const;

    QStringList m_extensions;
    // The level being extracted from: its archive as the archiver is given
    // it (the listed archive's absolute path; one inside, relative to the
    // private folder), its path inside the listed archive ("" for the listed
    // archive) and the inner path still to follow inside it.
    QString m_levelArchive;
    QString m_levelShown;
    QString m_rest;
    bool m_streamTried = false;
    // The counts of parts of m_rest after which a file named like an
    // archive may end, shortest first, still to try.
    std::vector<int> m_splits;
    // Why the level has not given the entry so far, and whether the
    // archiver failed on it.
    QString m_levelReason;
    bool m_archiverFailed = false;
    Step m_step = Step::Entry;
    QString m_asked;  // the name asked for in this run (empty: everything)
    QString m_output; // this run's folder, relative to the private folder
    QString m_errorFile;
    QStringList m_outputs;

    ProcessLauncher& m_processes;
    ResourceStore& m_resources;
    EventPump& m_pump;
    ArchiverWait m_wait;
    FreeSpaceGuard m_space;
    RunFolder m_folder;
    QString m_filePath;
    QString m_reason;
};

// Where innerPath lies inside folder when it is there as a regular file
// reached through folders alone (no symbolic link on the way, nothing
// outside folder); else empty, with the reason in reason.
QString extractedFileIn(const QString& folder, const QString& innerPath, QString& reason);

} // namespace corvane
