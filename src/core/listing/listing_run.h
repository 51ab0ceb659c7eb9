#pragma once

#include "core/archive_list/archive_outcome.h"
#include "core/listing/archiver_wait.h"
#include "core/listing/run_folder.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace corvane {

class ArchiveListModel;
class ErrorSink;
class EventPump;
class FreeSpace;
class ListingObserver;
class ProcessLauncher;
class ProgressDisplay;
class ResourceStore;
class RowSink;

// The services a listing run borrows.
struct ListingServices {
    ProcessLauncher& processes;
    ResourceStore& resources;
    EventPump& pump;
    FreeSpace* freeSpace = nullptr; // none: no free-space guard
};

// One listing run over the archive list: it stages the embedded archiver in a
// private run folder, has it extract each archive in turn into the scratch
// folder, walks what came out into rows, removes it again, and at the end
// removes the run folder. It advances on events (the archiver ended, the
// wait's poll timer), so start() returns while the first archive is still
// being extracted; finished() is emitted when the run is over. Every failure
// goes to the error sink with the listing's location and the step's number,
// and the run goes on with the next step, so a run always ends.
class ListingRun : public QObject {
    Q_OBJECT
public:
    ListingRun(ListingServices services, ArchiveListModel& archives, RowSink& rows, ProgressDisplay& progress,
               ListingObserver& observer, ErrorSink& errors, QObject* parent = nullptr);
    ~ListingRun() override;

    enum class Start {
        Started,        // the run is under way; finished() follows
        AlreadyRunning, // a run is in progress: nothing happened
        NothingToList,  // the archive list is empty: nothing happened
    };
    Start start();

    // Stops the archiver that is running, lists nothing more and ends the run
    // as every run ends (the run folder is removed, finished() follows).
    void cancel();

    // For a process about to end (a stop signal): ends the archiver that is
    // running at once and removes the run folder, without going on to the
    // next archive and without the end of a run (no walk, no "Done.", no
    // finished()). The run is over for good; nothing may start it again.
    void abort();

    bool isRunning() const { return m_running; }

    // Read each archive's own index where that gives exactly the rows the
    // extraction would, and extract only the others (off: extract all).
    void setReadIndexes(bool on) { m_readIndexes = on; }
    bool readsIndexes() const { return m_readIndexes; }

    // The wait's poll interval; tests with scripted archivers poll faster.
    void setPollInterval(int ms) { m_wait.setPollInterval(ms); }

signals:
    void finished();

public:
    // How long archives done at once may hold the event loop.
    static constexpr int SliceMs = 20;

private:
    void prepare();
    void advance();
    bool startArchive();
    void archiverEnded();
    void archiveEnded();
    void markOutcome();
    void finishRun();

    ListingServices m_services;
    ArchiveListModel& m_archives;
    RowSink& m_rows;
    ProgressDisplay& m_progress;
    ListingObserver& m_observer;
    ErrorSink& m_errors;
    ArchiverWait m_wait;

    bool m_running = false;
    bool m_cancelled = false;
    RunFolder m_runFolder;
    QString m_scratch;
    QString m_programPath;
    QString m_libraryPath;
    QString m_archiver;
    int64_t m_count = 0;
    int64_t m_index = 0;
    QString m_archive;
    QString m_errorOutput;
    bool m_started = false;
    bool m_readIndexes = false;
    // The rows of the archive's index, when it was read instead of extracted.
    std::optional<QStringList> m_indexRows;
    ArchiveOutcome m_outcome;
    FreeSpaceGuard m_space;
    bool m_spaceReported = false;
};

} // namespace corvane
