#pragma once

#include "core/listing/archiver_wait.h"
#include "core/listing/run_folder.h"

#include <QObject>
#include <QString>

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

    // Tests with scripted archivers poll faster.
    void setPollInterval(int ms) { m_wait.setPollInterval(ms); }

signals:
    void finished();

private:
    void archiverEnded(int32_t exitCode);
    bool fail(const QString& reason);

    ProcessLauncher& m_processes;
    ResourceStore& m_resources;
    EventPump& m_pump;
    ArchiverWait m_wait;
    FreeSpaceGuard m_space;
    RunFolder m_folder;
    QString m_archive;
    QString m_innerPath;
    QString m_filePath;
    QString m_reason;
};

// Where innerPath lies inside folder when it is there as a regular file
// reached through folders alone (no symbolic link on the way, nothing
// outside folder); else empty, with the reason in reason.
QString extractedFileIn(const QString& folder, const QString& innerPath, QString& reason);

} // namespace corvane
