#include "core/listing/listing_run.h"

#include "core/archive_list/archive_list_model.h"
#include "core/index/archive_index.h"
#include "core/listing/archiver_command.h"
#include "core/listing/archiver_messages.h"
#include "core/listing/extracted_tree_walk.h"
#include "core/listing/listing_observer.h"
#include "core/listing/progress_display.h"
#include "core/listing/run_messages.h"
#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "core/results/row_sink.h"
#include "platform/event_pump.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <malloc.h>
#include <optional>
#include <string>

namespace corvane {

using namespace ListingStep;

namespace {

// Passes rows on and counts them.
class RowCounter : public RowSink {
public:
    explicit RowCounter(RowSink& sink) : m_rows(sink) {}
    void appendRow(const QString& row) override
    {
        m_rows.appendRow(row);
        ++rows;
    }
    void appendNativeRow(const std::string& row) override
    {
        m_rows.appendNativeRow(row);
        ++rows;
    }
    void clearRows() override { m_rows.clearRows(); }
    int64_t rows = 0;

private:
    RowSink& m_rows;
};

// What went wrong inside an archive's archives joins its outcome: it was
// listed only partly, and the reason names each archive inside.
void addNestedProblems(const QStringList& problems, ArchiveOutcome& outcome)
{
    if (problems.isEmpty())
        return;
    constexpr int Shown = 3;
    QStringList parts;
    if (!outcome.reason.isEmpty())
        parts.append(outcome.reason);
    parts.append(problems.mid(0, Shown));
    QString reason = parts.join(QStringLiteral("; "));
    if (problems.size() > Shown)
        reason += QStringLiteral(" (and %1 more inside)").arg(problems.size() - Shown);
    outcome.reason = reason;
    if (outcome.status == ArchiveOutcome::Listed)
        outcome.status = ArchiveOutcome::ListedPartly;
}

} // namespace

ListingRun::ListingRun(ListingServices services, ArchiveListModel& archives, RowSink& rows, ProgressDisplay& progress,
                       ListingObserver& observer, ErrorSink& errors, QObject* parent)
    : QObject(parent), m_services(services), m_archives(archives), m_rows(rows), m_progress(progress),
      m_observer(observer), m_errors(errors)
{
}

ListingRun::~ListingRun()
{
    stopAllArchivers();
    // Reads under way stop at their next entry; the pool waits for them.
    for (auto& slot : m_slots)
        abandonIndexRead(*slot);
}

int ListingRun::defaultJobs()
{
    return std::clamp(QThread::idealThreadCount(), 1, MaxDefaultJobs);
}

void ListingRun::setJobs(int jobs)
{
    if (!m_running)
        m_jobs = std::clamp(jobs, 1, MaxJobs);
}

void ListingRun::setRamScratch(bool on, const QStringList& ramFolders)
{
    if (m_running)
        return;
    m_ramScratch = on;
    m_ramFolders = ramFolders;
}

ListingRun::Start ListingRun::start()
{
    Procedure p(m_errors);
    // A run in progress: a second start does nothing.
    if (p.test(TestBusy, [&] { return m_running; }))
        return Start::AlreadyRunning;
    p.run(SetBusy, [&] { m_running = true; });
    if (p.test(TestEmptyList, [&] { return m_archives.count() == 0; })) {
        m_running = false;
        return Start::NothingToList;
    }
    m_cancelled = false;
    prepare();
    advance();
    return Start::Started;
}

void ListingRun::prepare()
{
    Procedure p(m_errors);
    p.run(ShowBusyPointer, [&] { m_observer.busyChanged(true); });
    const bool scratchThere = makeRunFolder(p);
    // Without a private folder there is nothing to prepare: the one report
    // above said why, and every archive will say it was not listed.
    const bool staged = m_runFolder.isValid() && prepareRunFolder(p, scratchThere);

    // An archiver that is missing or does not match is never started: with
    // no program path every start fails at once and lists nothing.
    p.run(ChooseArchiver, [&] {
        if (staged && m_runFolder.isValid())
            m_archiver = m_programPath;
    });

    p.run(ClearResults, [&] {
        m_rows.clearRows();
        m_archives.clearOutcomes();
    });
    m_count = 0; // wide enough for any number of entries
    p.run(CountArchives, [&] { m_count = m_archives.count(); });
    makeSlots();
}

bool ListingRun::makeRunFolder(Procedure& p)
{
    // The run's private folder under the temporary folder: made fresh
    // (private folders of interrupted runs go first) and removed with
    // everything in it at the end of the run. Its paths stay empty while
    // there is no such folder, so nothing is ever done to a path outside it.
    m_runFolder = RunFolder();
    m_programPath.clear();
    m_libraryPath.clear();
    m_archiver.clear();
    m_slots.clear();
    m_waitingFor = nullptr;
    return p.test(MakeRunFolder, [&] {
        const QString temporary = fs::temporaryFolder();
        try {
            m_runFolder = RunFolder::create(temporary);
        } catch (const PlatformError& e) {
            throw PlatformError(QStringLiteral("The temporary folder %1 cannot hold the private folder of the "
                                               "listing (%2), so no archive can be listed. Set TEMP to a folder "
                                               "you can write to.")
                                    .arg(temporary, e.description()),
                                e.number());
        }
        m_programPath = m_runFolder.archiverProgramPath();
        m_libraryPath = m_runFolder.archiverLibraryPath();
        return fs::isFolder(m_runFolder.scratchFolder());
    });
}

bool ListingRun::prepareRunFolder(Procedure& p, bool scratchThere)
{
    const QString firstScratch = m_runFolder.scratchFolder();
    if (scratchThere)
        p.run(EmptyScratchFolder, [&] { removeFolder(firstScratch); });
    else
        p.run(MakeScratchFolder, [&] { fs::makeFolder(firstScratch, 0700); });

    // A run that reads indexes may never need the archiver: it is staged
    // when an archive first needs it (see archiverReady).
    m_stagingPending = m_readIndexes && m_stageOnDemand;
    const bool staged = m_stagingPending || stageArchiver(p, true);
    if (m_readIndexes) {
        prepareIndexReading(); // before any read on a worker thread
        m_readerPool.setMaxThreadCount(m_indexReaders > 0 ? std::min(m_indexReaders, m_jobs) : m_jobs);
    }
    // A RAM folder is only a faster place: without one, or without a way to
    // tell its room, the temporary folder serves.
    if (m_ramScratch && m_services.freeSpace)
        m_runFolder.addRamFolder(m_ramFolders);
    return staged;
}

namespace {

// Lets no event run: staging put off until an archive needs the archiver
// happens inside the handling of another event, and must not start the
// handling of the next one.
class NoEvents : public EventPump {
public:
    void yield() override {}
    void yieldNow() override {}
};

} // namespace

bool ListingRun::stageArchiver(Procedure& p, bool eventsMayRun)
{
    // Staging: each file is written unless present and checked byte for
    // byte against the copy the program carries.
    NoEvents noEvents;
    EventPump& pump = eventsMayRun ? m_services.pump : noEvents;
    const bool libraryStaged =
        p.run(StageLibrary, [&] { stageArchiverLibrary(pump, m_services.resources, m_runFolder); });
    const bool programStaged =
        p.run(StageProgram, [&] { stageArchiverProgram(pump, m_services.resources, m_runFolder); });
    return libraryStaged && programStaged;
}

bool ListingRun::archiverReady()
{
    if (m_stagingPending) {
        m_stagingPending = false;
        Procedure p(m_errors);
        if (!m_runFolder.isValid() || !stageArchiver(p, false))
            m_archiver.clear();
    }
    return !m_archiver.isEmpty();
}

void ListingRun::makeSlots()
{
    m_index = 0;
    m_nextLaunch = 1;
    m_batchesLaunched = 0;
    m_readAlone = 0;
    m_spaceReported = false;
    for (int n = 1; n <= m_jobs; ++n) {
        auto slot = std::make_unique<ExtractionSlot>();
        slot->number = n;
        renewWait(*slot);
        m_slots.push_back(std::move(slot));
    }
}

void ListingRun::advance()
{
    // Archives whose slot is done (read from their index, not to be
    // extracted, or extracted ahead of their turn) are taken at once; the
    // loop stops at the first archive whose archiver still runs and goes on
    // when it has ended. A long stretch of archives done at once goes on
    // from the event loop every 20 ms, so the window stays painted and a
    // stop is heard.
    QElapsedTimer slice;
    slice.start();
    while (++m_index <= m_count && !m_cancelled) {
        if (beginTurn())
            return;
        if (ExtractionSlot* slot = slotHolding(m_index))
            archiveEnded(*slot);
        if (!m_running)
            return;
        if (slice.elapsed() >= SliceMs && m_index < m_count) {
            QTimer::singleShot(0, this, [this] {
                if (m_running)
                    advance();
            });
            return;
        }
    }
    finishRun();
}

bool ListingRun::beginTurn()
{
    Procedure p(m_errors);
    const int64_t i = m_index;
    p.run(ShowBusyPointerAgain, [&] { m_observer.busyChanged(true); });
    p.run(ShowShare, [&] {
        const int c = m_archives.count();
        if (c == 0)
            throw PlatformError(QStringLiteral("Division by zero"), PlatformError::DivisionByZero);
        m_progress.setValue(double(i) / double(c) * 100.0);
    });
    m_archive.clear();
    p.run(TakeArchivePath, [&] { m_archive = m_archives.textAt(static_cast<int>(i)); });

    p.run(ExtractArchive, [&] {
        if (!m_archive.isEmpty())
            m_observer.archiveStarting(i, m_count, m_archive);
    });

    return awaitTurnSlot();
}

bool ListingRun::awaitTurnSlot()
{
    const int64_t i = m_index;
    // The slots take the next archives (this one first, unless a slot took
    // it ahead of its turn).
    fillSlots();
    ExtractionSlot* slot = slotHolding(i);
    if (slot && slot->holdsInBatch(i)) {
        // A batch's archive: its turn waits for the whole batch, then takes
        // its folder, or extracts it on its own.
        if (slot->phase == ExtractionSlot::Phase::ExtractingBatch ||
            slot->phase == ExtractionSlot::Phase::ListingBatch) {
            showWaitOf(*slot);
            return true;
        }
        takeBatchMember(*slot, i);
        // Its folder of the batch is looked into at its turn.
        if (slot->batchMemberVerdict == BatchVerdict::Extracted)
            beginNested(*slot, slot->batchMemberFolder);
    } else if (slot && slot->archive != m_archive) {
        // The list changed since the slot took the archive: this turn lists
        // what is at its place now.
        freeSlot(*slot);
        launch(*slot, i);
    }
    if (!slot || !slot->isWorking())
        return false;
    showWaitOf(*slot);
    return true;
}

void ListingRun::fillSlots()
{
    for (auto& slot : m_slots) {
        if (m_nextLaunch > m_count || m_cancelled)
            return;
        if (!slot->isFree())
            continue;
        // Every free slot may take a batch; one archive alone is taken only
        // within the jobs' reach of the turn.
        if (m_batching && launchBatch(*slot))
            continue;
        if (m_nextLaunch >= m_index + m_jobs)
            return;
        launch(*slot, m_nextLaunch++);
    }
}

ExtractionSlot* ListingRun::slotHolding(int64_t index) const
{
    for (const auto& slot : m_slots) {
        if (slot->index == index || slot->holdsInBatch(index))
            return slot.get();
    }
    return nullptr;
}

void ListingRun::showWaitOf(ExtractionSlot& slot)
{
    m_waitingFor = &slot;
    if (slot.phase == ExtractionSlot::Phase::ReadingIndex || slot.phase == ExtractionSlot::Phase::ExpandingNested)
        return; // no archiver yet, or one of its own: nothing to show
    // The turn's archive shows its wait on the bar, as if it had been
    // started only now.
    ArchiverWait::Display display;
    display.bar = &m_progress;
    display.caption = m_progress.text();
    try {
        display.value = nearestWhole(m_progress.value());
    } catch (const PlatformError&) {
        display.value = 0;
    }
    display.count = m_archives.count();
    slot.wait->showOn(display);
    m_waitingFor = &slot;
}

void ListingRun::stepEnded(ExtractionSlot* slot)
{
    using Phase = ExtractionSlot::Phase;
    const Phase ended = slot->phase;
    slot->phase = Phase::Ready;
    if (ended == Phase::ExtractingBatch || ended == Phase::ListingBatch) {
        batchEnded(*slot);
        if (m_waitingFor != slot)
            return; // its first archive's turn has not come yet
        m_waitingFor = nullptr;
        if (awaitTurnSlot())
            return;
        if (ExtractionSlot* turnSlot = slotHolding(m_index))
            archiveEnded(*turnSlot);
        if (m_running)
            advance();
        return;
    }
    if (ended == Phase::ReadingIndex || ended == Phase::ListingWithArchiver) {
        if (ended == Phase::ReadingIndex)
            indexReadEnded(*slot);
        else
            listingEnded(*slot);
        if (slot->isWorking()) {
            // The listing or extraction that follows.
            if (m_waitingFor == slot)
                showWaitOf(*slot);
            return;
        }
    } else if (ended == Phase::ExpandingNested) {
        // What was inside is looked into: the turn may walk it.
    } else if (outgrewRam(*slot)) {
        // The RAM folder was too small for it: it starts over in the
        // temporary folder, and the turn (if it is this archive's) waits on.
        const bool started = startArchiver(*slot, false);
        if (!started) {
            slot->outcome.status = ArchiveOutcome::Failed;
            slot->outcome.exitCode = slot->wait->exitCode();
            slot->outcome.reason = QStringLiteral("the archiver could not be started");
        }
        if (started && m_waitingFor == slot) {
            showWaitOf(*slot);
            return;
        }
        if (started)
            return;
    } else if (beginNested(*slot, slot->scratch())) {
        return; // the turn waits on for it, if it is this archive's
    }
    if (m_waitingFor != slot)
        return; // ahead of its turn: it waits for the run to reach it
    m_waitingFor = nullptr;
    archiveEnded(*slot);
    advance();
}

void ListingRun::archiveEnded(ExtractionSlot& slot)
{
    Procedure p(m_errors);
    ArchiveOutcome outcome = slot.outcome;
    // A batch's archive is walked in its folder of the batch; a file the
    // batch's archiver could not open as an archive has none.
    const BatchVerdict batchVerdict = slot.batchMemberVerdict;
    const bool fromBatch = batchVerdict != BatchVerdict::Unsure;
    const QString scratch = fromBatch ? slot.batchMemberFolder : slot.scratch();
    QByteArray errorText = takeArchiverReport(slot, outcome);
    if (batchVerdict == BatchVerdict::NotAnArchive)
        errorText = notAnArchiveReport(absoluteArchivePath(m_archive));
    reportFullDiskOnce(p, slot, outcome);
    // What the archiver could not decrypt it deleted (7z) or left empty
    // (zip); either way the entries still get their rows, in their places.
    if (slot.extractionStarted)
        makeEntryPlaceholders(scratch, undecryptedEntries(errorText));

    RowCounter counter(m_rows);
    const bool bigIndex = slot.indexRows && slot.indexRows->size() >= BigIndexRows;
    if (slot.indexRows) {
        p.run(WalkExtractedTree, [&] { storeIndexRows(*slot.indexRows, counter); });
        outcome.status = ArchiveOutcome::Listed;
    } else if (!scratch.isEmpty()) {
        // The walk removes the files as it goes: the removal below then
        // only meets folders.
        const NestedContents* nested = slot.nested ? &slot.nested->contents() : nullptr;
        const QString root = nested && !nested->rootFolder.isEmpty() ? nested->rootFolder : scratch;
        p.run(WalkExtractedTree, [&] {
            walkExtractedTree(root, m_archive, counter, m_services.pump, m_errors, AfterWalk::RemoveFiles, nested);
        });
    }
    if (!scratch.isEmpty()) {
        if (p.test(TestScratchFolder, [&] { return fs::isFolder(scratch); }))
            p.run(RemoveScratchFolder, [&] { removeFolder(scratch); });
        setAsideScratchFolder(scratch, m_index);
    }

    if (!m_archive.isEmpty()) {
        outcome.rows = counter.rows;
        if (slot.extractionStarted) {
            settleExtractionOutcome(slot, errorText, outcome);
        } else if (batchVerdict == BatchVerdict::Extracted) {
            // The batch's output showed it went cleanly: what its own
            // archiver would have ended with.
            outcome.exitCode = 0;
            outcome.status = ArchiveOutcome::Listed;
        } else if (batchVerdict == BatchVerdict::NotAnArchive) {
            // The batch's archiver could not open it: its own would have
            // said so (errorText, above) and ended the same way.
            outcome.exitCode = NotAnArchiveExitCode;
            settleExtractionOutcome(slot, errorText, outcome);
        }
        if (slot.nested)
            addNestedProblems(slot.nested->problems(), outcome);
        markOutcome(outcome);
        m_observer.archiveListed(m_index, m_archive, outcome);
    }
    // The turn dealt with the scratch folder and the error file above:
    // nothing is left for the slot's own clean-up to look for.
    slot.extractionStarted = false;
    slot.nested.reset();
    releaseTurn(slot);
    if (bigIndex)
        ::malloc_trim(0); // the rows' copies, freed above
}

QByteArray ListingRun::takeArchiverReport(ExtractionSlot& slot, ArchiveOutcome& outcome)
{
    QByteArray errorText;
    if (slot.extractionStarted) {
        outcome.exitCode = slot.wait->exitCode();
        const QString errorOutput = slot.errorOutput(m_runFolder.path());
        try {
            errorText = fs::readFile(errorOutput);
            fs::removeFile(errorOutput);
        } catch (const PlatformError&) {
            // The archiver said nothing.
        }
        // An archiver that died of a full disk before the guard saw it.
        if (!slot.space.stopped && reportsFullDisk(errorText)) {
            belowReserve(slot.space);
            slot.space.stopped = true;
        }
    }
    outcome.stoppedForSpace = slot.extractionStarted && slot.space.stopped;
    return errorText;
}

void ListingRun::reportFullDiskOnce(Procedure& p, const ExtractionSlot& slot, const ArchiveOutcome& outcome)
{
    p.run(ExtractArchive, [&] {
        if (outcome.stoppedForSpace && !m_spaceReported) {
            m_spaceReported = true;
            throw PlatformError(fullDiskMessage(m_archive, slot.space), PlatformError::DiskFull, m_archive,
                                fullDiskMessageAfterPath(slot.space));
        }
    });
}

void ListingRun::storeIndexRows(std::vector<std::string>& rows, RowSink& sink)
{
    // An index of a million names must not hold the window: events run in
    // between, as during a walk.
    int sinceYield = 0;
    // Each row's own copy goes as soon as the store has it, so the rows are
    // not held twice, nor freed all at once at the end.
    for (std::string& row : rows) {
        sink.appendNativeRow(row);
        std::string().swap(row);
        if (++sinceYield == 256) {
            sinceYield = 0;
            m_services.pump.yield();
        }
    }
}

void ListingRun::settleExtractionOutcome(const ExtractionSlot& slot, const QByteArray& errorText,
                                         ArchiveOutcome& outcome) const
{
    const bool complete = outcome.exitCode == 0 && !outcome.stoppedForSpace;
    if (complete) {
        outcome.status = ArchiveOutcome::Listed;
        return;
    }
    outcome.notAnArchive = outcome.rows == 0 && !outcome.stoppedForSpace && outcome.exitCode == NotAnArchiveExitCode &&
                           errorText == notAnArchiveReport(absoluteArchivePath(m_archive));
    outcome.status = outcome.rows > 0 ? ArchiveOutcome::ListedPartly : ArchiveOutcome::Failed;
    outcome.reason = outcome.stoppedForSpace
                         ? fullDiskReason(slot.space)
                         : archiverReason(errorText, absoluteArchivePath(m_archive),
                                          {slot.scratch(), slot.scratchName(), m_runFolder.path(), slot.folder});
    if (outcome.reason.isEmpty())
        outcome.reason = exitCodeMeaning(outcome.exitCode);
}

void ListingRun::markOutcome(const ArchiveOutcome& outcome)
{
    // The entry is where the run found it, unless the list changed meanwhile.
    int position = static_cast<int>(m_index);
    if (position > m_archives.count() || m_archives.textAt(position) != m_archive) {
        position = 0;
        for (int k = 1; k <= m_archives.count() && position == 0; ++k) {
            if (m_archives.textAt(k) == m_archive && m_archives.outcomeAt(k).status == ArchiveOutcome::NotListedYet)
                position = k;
        }
    }
    if (position > 0)
        m_archives.setOutcomeAt(position, outcome);
}

void ListingRun::stopAllArchivers()
{
    for (auto& slot : m_slots) {
        if (slot->wait)
            slot->wait->stop();
        if (slot->nested)
            slot->nested->stop();
    }
}

void ListingRun::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    stopAllArchivers();
}

void ListingRun::abort()
{
    // An archiver's end (or a read's) must not lead to the walk or the next
    // archive; reads under way stop at their next entry.
    for (auto& slot : m_slots) {
        if (slot->wait)
            disconnect(slot->wait.get(), nullptr, this, nullptr);
        if (slot->nested)
            disconnect(slot->nested.get(), nullptr, this, nullptr);
        abandonIndexRead(*slot);
    }
    m_cancelled = true;
    stopAllArchivers();
    m_runFolder.release();
}

void ListingRun::finishRun()
{
    Procedure p(m_errors);
    // Archivers that ran ahead of a stop end before their folders go.
    for (auto& slot : m_slots) {
        if (!slot->isFree())
            freeSlot(*slot);
    }
    EventPump& pump = m_services.pump;
    p.run(DeleteProgram, [&] { deleteFileQuietly(pump, m_programPath); });
    p.run(DeleteLibrary, [&] {
        deleteFileQuietly(pump, m_libraryPath);
        m_runFolder.release();
    });
    p.run(ShowDefaultPointer, [&] { m_observer.busyChanged(false); });
    p.run(ResetShare, [&] { m_progress.setValue(0); });
    p.run(ResetCaption, [&] { m_progress.setText(QStringLiteral("Progress Bar")); });
    p.run(ShowDone, [&] { m_observer.runFinished(); });
    p.run(ClearBusy, [&] { m_running = false; });
    emit finished();
}

} // namespace corvane
