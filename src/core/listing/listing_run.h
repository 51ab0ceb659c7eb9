#pragma once

#include "core/archive_list/archive_outcome.h"
#include "core/listing/archiver_wait.h"
#include "core/listing/extraction_slot.h"
#include "core/listing/run_folder.h"

#include <QObject>
#include <QString>
#include <QThreadPool>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

class ArchiveListModel;
struct ArchiveHead;
class ErrorSink;
class EventPump;
class FreeSpace;
class ListingObserver;
class Procedure;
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
// private run folder, has it extract each archive into a scratch folder,
// walks what came out into rows, removes it again, and at the end removes the
// run folder. It advances on events (an archiver ended, the wait's poll
// timer), so start() returns while the first archive is still being
// extracted; finished() is emitted when the run is over. Every failure goes
// to the error sink with the listing's location and the step's number, and
// the run goes on with the next step, so a run always ends.
//
// With more than one job, the archivers of the next archives run while the
// current one is walked, each into its own scratch folder; the rows, the
// progress, the reports and the outcomes still come archive by archive in
// the list's order, exactly as from a run of one job.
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

    // How many archivers may run at once (1 to MaxJobs; before start).
    static constexpr int MaxJobs = 8;
    void setJobs(int jobs);
    int jobs() const { return m_jobs; }
    // One job per processor core, at most MaxDefaultJobs: more archivers
    // than that mostly wait for the same disk, so more is the user's choice.
    static constexpr int MaxDefaultJobs = 4;
    static int defaultJobs();

    // Extract into a private folder on a RAM file system (the first of
    // ramFolders that is one) when it has room for the archive, else in the
    // temporary folder. An archive that outgrows its room there is extracted
    // again in the temporary folder.
    void setRamScratch(bool on, const QStringList& ramFolders = ramFolderCandidates());
    bool usesRamScratch() const { return m_ramScratch; }

    // At most this many index reads at once (0: as many as jobs). A window
    // keeps a core for its own thread, which takes the rows: readers on
    // every core make its event loop wait.
    void setIndexReaders(int readers) { m_indexReaders = readers; }

    // Have one archiver extract a batch of archives where that is sure to
    // give what extracting each alone gives (off: one archiver per archive).
    void setBatching(bool on)
    {
        if (!m_running)
            m_batching = on;
    }
    bool batches() const { return m_batching; }

    // In a run that reads indexes, stage the archiver only when an archive
    // first needs it (off: at the start, as an extraction run does). A
    // failure to stage is then reported in the middle of the run, so this
    // is for a caller whose error reports open no window.
    void setStagingOnDemand(bool on)
    {
        if (!m_running)
            m_stageOnDemand = on;
    }

    // Look into archives inside the archives (a compressed tar's files,
    // a zip inside a zip), as the options say; depth 0: not at all.
    void setNested(const NestedOptions& options)
    {
        if (!m_running)
            m_nested = options;
    }
    const NestedOptions& nested() const { return m_nested; }

    // The wait's poll interval; tests with scripted archivers poll faster.
    void setPollInterval(int ms) { m_pollMs = ms; }

signals:
    void finished();

public:
    // How long archives done at once may hold the event loop.
    static constexpr int SliceMs = 20;

private:
    // Before the first archive: the run folder, the staged archiver, the
    // slots.
    void prepare();
    bool makeRunFolder(Procedure& p);
    bool prepareRunFolder(Procedure& p, bool scratchThere);
    bool stageArchiver(Procedure& p, bool eventsMayRun);
    // The archiver is staged (now, if the run put it off) and may start.
    bool archiverReady();
    void makeSlots();
    void advance();
    bool beginTurn();
    bool awaitTurnSlot();
    void fillSlots();
    bool launchBatch(ExtractionSlot& slot);
    void batchEnded(ExtractionSlot& slot);
    void takeBatchMember(ExtractionSlot& slot, int64_t index);
    bool rowsFromBatchListing(ExtractionSlot& slot, const ExtractionSlot::BatchMember& member);
    void releaseTurn(ExtractionSlot& slot);
    void removeBatch(ExtractionSlot& slot);
    ExtractionSlot* slotHolding(int64_t index) const;
    void launch(ExtractionSlot& slot, int64_t index);
    // Where the slot's archiver extracts (the RAM folder or the run folder)
    // and the free-space guard that watches it.
    void placeExtraction(ExtractionSlot& slot, bool inRam);
    bool startArchiver(ExtractionSlot& slot, bool inRam);
    bool startArchiverListing(ExtractionSlot& slot, const IndexReader& reader);
    void listingEnded(ExtractionSlot& slot);
    bool roomInRam(ExtractionSlot& slot, const QStringList& archives);
    void startExtraction(ExtractionSlot& slot);
    void startIndexRead(ExtractionSlot& slot);
    void indexReadEnded(ExtractionSlot& slot);
    void abandonIndexRead(ExtractionSlot& slot);
    void stepEnded(ExtractionSlot* slot);
    bool outgrewRam(ExtractionSlot& slot);
    void showWaitOf(ExtractionSlot& slot);
    // Has the slot look into the archives inside the archive extracted in
    // tree; false when there are none (or the run does not look).
    bool beginNested(ExtractionSlot& slot, const QString& tree);
    // Whether index rows must give way to the extraction: they name an
    // archive inside that the run looks into.
    bool rowsNeedExtraction(const std::vector<std::string>& rows) const;
    // Whether a compressed stream looked into holds a tar read in the
    // program (compressed_tar_index.h).
    bool readsTarStream(const QString& path, const ArchiveHead& head) const;
    // An archive's turn ends: its rows, its scratch folder gone, its outcome.
    void archiveEnded(ExtractionSlot& slot);
    QByteArray takeArchiverReport(ExtractionSlot& slot, ArchiveOutcome& outcome);
    void reportFullDiskOnce(Procedure& p, const ExtractionSlot& slot, const ArchiveOutcome& outcome);
    void storeIndexRows(std::vector<std::string>& rows, RowSink& sink);
    void settleExtractionOutcome(const ExtractionSlot& slot, const QByteArray& errorText,
                                 ArchiveOutcome& outcome) const;
    void freeSlot(ExtractionSlot& slot);
    void renewWait(ExtractionSlot& slot);
    void stopAllArchivers();
    void markOutcome(const ArchiveOutcome& outcome);
    void finishRun();

    ListingServices m_services;
    ArchiveListModel& m_archives;
    RowSink& m_rows;
    ProgressDisplay& m_progress;
    ListingObserver& m_observer;
    ErrorSink& m_errors;

    bool m_running = false;
    bool m_cancelled = false;
    RunFolder m_runFolder;
    QString m_programPath;
    QString m_libraryPath;
    QString m_archiver;
    int64_t m_count = 0;
    int64_t m_index = 0;      // the archive whose turn it is
    int64_t m_nextLaunch = 0; // the next archive to give a slot
    QString m_archive;
    bool m_readIndexes = false;
    bool m_batching = false;
    bool m_stageOnDemand = false;
    NestedOptions m_nested;
    bool m_stagingPending = false;
    int m_batchesLaunched = 0;
    // An archive of an index run that a reader in the program takes: no
    // batch begins with it (0: none known).
    int64_t m_readAlone = 0;
    int m_jobs = 1;
    bool m_ramScratch = false;
    QStringList m_ramFolders;
    int m_pollMs = ArchiverWait::PollMs;
    int m_indexReaders = 0;
    QThreadPool m_readerPool;
    std::vector<std::unique_ptr<ExtractionSlot>> m_slots;
    // The slot whose archiver the current turn waits for, if any.
    ExtractionSlot* m_waitingFor = nullptr;
    bool m_spaceReported = false;
};

} // namespace corvane
