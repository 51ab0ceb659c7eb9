#include "core/listing/listing_run.h"

#include "core/archive_list/archive_list_model.h"
#include "core/index/archive_index.h"
#include "core/index/archiver_listing.h"
#include "core/listing/archiver_command.h"
#include "core/listing/archiver_messages.h"
#include "core/listing/extracted_tree_walk.h"
#include "core/listing/listing_observer.h"
#include "core/listing/progress_display.h"
#include "core/report/procedure.h"
#include "core/report/report_locations.h"
#include "core/results/row_sink.h"
#include "platform/event_pump.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/free_space.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <malloc.h>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace corvane {

using namespace ListingStep;

namespace {

// Run-time error number of a failed division by zero.
constexpr int DivisionByZero = 11;
// Run-time error number of a full disk.
constexpr int DiskFull = 61;

// What was left of the file system when the archiver was stopped.
QString fullDiskReason(const FreeSpaceGuard& space)
{
    if (space.outOfInodes)
        return QStringLiteral("stopped: the temporary folder's file system had only %1 free file entries left (the "
                              "listing keeps %2 free); the list is cut short")
            .arg(space.freeInodesSeen)
            .arg(space.inodeReserve);
    return QStringLiteral("stopped: the temporary folder's file system had only %1 free (the listing keeps %2 "
                          "free); the list is cut short")
        .arg(readableSize(space.freeBytesSeen), readableSize(space.reserveBytes));
}

QString fullDiskMessage(const QString& archive, const FreeSpaceGuard& space)
{
    const QString left = space.outOfInodes
                             ? QStringLiteral("only %1 free file entries were left (the listing keeps %2 free)")
                                   .arg(space.freeInodesSeen)
                                   .arg(space.inodeReserve)
                             : QStringLiteral("only %1 was left free (the listing keeps %2 free)")
                                   .arg(readableSize(space.freeBytesSeen), readableSize(space.reserveBytes));
    return QStringLiteral("Disk full: the archiver was stopped while extracting %1 because %2. The files extracted "
                          "so far are listed; later archives of this run are cut short the same way without another "
                          "message.")
        .arg(archive, left);
}

// Why a path cannot be given to the archiver, or "" for a regular file.
QString notARegularFile(const QString& path)
{
    struct stat st {};
    if (::stat(encodeNativePath(path).c_str(), &st) != 0)
        return PlatformError::fromErrno(errno, path).description();
    if (S_ISREG(st.st_mode))
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder, not an archive file");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a pipe, not an archive file");
    return QStringLiteral("not a regular file");
}

// Passes rows on and counts them.
class RowCounter : public RowSink {
public:
    explicit RowCounter(RowSink& rows) : m_rows(rows) {}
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

// A scratch folder that could not be removed is moved aside within the run
// folder (which goes as a whole at the end), so the next archive is never
// extracted on top of it and listed with its files.
void setAsideScratchFolder(const QString& scratch, long long archiveIndex)
{
    if (isDirectory(scratch) != std::optional<bool>(true))
        return;
    const std::string from = encodeNativePath(scratch);
    const std::string to = from + "-left-" + std::to_string(archiveIndex);
    ::rename(from.c_str(), to.c_str());
}

// Whether the archiver's own listing may give an archive's rows: not for the
// formats the in-process index reader knows (zip, 7z, tar), which the
// archiver's listing leaves to extraction anyway.
bool mayListWithArchiver(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(512);
    static const QByteArray zip("PK\x03\x04", 4);
    static const QByteArray emptyZip("PK\x05\x06", 4);
    static const QByteArray sevenZip("7z\xBC\xAF\x27\x1C", 6);
    if (head.startsWith(zip) || head.startsWith(emptyZip) || head.startsWith(sevenZip))
        return false;
    return !(head.size() >= 262 && head.mid(257, 5) == "ustar");
}

// What an archive may take in a RAM folder of ramTotal bytes: a generous
// multiple of its size (a RAM file system gives every small file a whole
// page: an archive of many tiny files takes some twenty times its size),
// however small it is, but never more than an eighth of the folder, which
// is memory the rest of the system may want.
uint64_t ramBudgetFor(const QString& archive, uint64_t ramTotal)
{
    struct stat st {};
    if (::stat(encodeNativePath(absoluteArchivePath(archive)).c_str(), &st) != 0 || st.st_size < 0)
        return 0;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    constexpr uint64_t Multiple = 64;
    constexpr uint64_t AtLeast = uint64_t(64) << 20;
    const uint64_t most = ramTotal / 8;
    const uint64_t budget = size > most / Multiple ? most : std::max(size * Multiple, AtLeast);
    return std::min(budget, most);
}

// An index this big is read with its memory given back afterwards.
constexpr size_t BigIndexRows = 100000;

// Whole rows, as file-name bytes, of an archive's inner paths.
std::vector<std::string> wholeRows(const QString& archive, const QStringList& inner)
{
    const std::string prefix = encodeNativePath(archive + QLatin1Char('/'));
    std::vector<std::string> rows;
    rows.reserve(static_cast<size_t>(inner.size()));
    for (const QString& path : inner)
        rows.push_back(prefix + encodeNativePath(path));
    return rows;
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
    return std::clamp(QThread::idealThreadCount(), 1, MaxJobs);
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
    Procedure p(m_errors, ReportLocation::StartListing);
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
    Procedure p(m_errors, ReportLocation::StartListing);
    p.run(ShowBusyPointer, [&] { m_observer.busyChanged(true); });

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
    QString firstScratch;
    const bool scratchThere = p.test(MakeRunFolder, [&] {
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
        firstScratch = m_runFolder.scratchFolder();
        return isDirectory(firstScratch) == std::optional<bool>(true);
    });

    // Without a private folder there is nothing to prepare: the one report
    // above said why, and every archive will say it was not listed.
    bool libraryStaged = false;
    bool programStaged = false;
    if (m_runFolder.isValid()) {
        if (scratchThere)
            p.run(EmptyScratchFolder, [&] { removeFolder(firstScratch); });
        else
            p.run(MakeScratchFolder, [&] { fs::makeFolder(firstScratch, 0700); });

        // Staging: each file is written unless present and checked byte for
        // byte against the copy the program carries.
        EventPump& pump = m_services.pump;
        libraryStaged = p.run(StageLibrary, [&] { stageArchiverLibrary(pump, m_services.resources, m_runFolder); });
        programStaged = p.run(StageProgram, [&] { stageArchiverProgram(pump, m_services.resources, m_runFolder); });
        // A RAM folder is only a faster place: without one, or without a
        // way to tell its room, the temporary folder serves.
        if (m_readIndexes) {
            prepareIndexReading(); // before any read on a worker thread
            m_readerPool.setMaxThreadCount(m_indexReaders > 0 ? std::min(m_indexReaders, m_jobs) : m_jobs);
        }
        if (m_ramScratch && m_services.freeSpace)
            m_runFolder.addRamFolder(m_ramFolders);
    }

    // An archiver that is missing or does not match is never started: with
    // no program path every start fails at once and lists nothing.
    p.run(ChooseArchiver, [&] {
        if (libraryStaged && programStaged && m_runFolder.isValid())
            m_archiver = m_programPath;
    });

    p.run(ClearResults, [&] {
        m_rows.clearRows();
        m_archives.clearOutcomes();
    });

    m_count = 0; // wide enough for any number of entries
    p.run(CountArchives, [&] { m_count = m_archives.count(); });
    m_index = 0;
    m_nextLaunch = 1;
    m_spaceReported = false;
    for (int n = 1; n <= m_jobs; ++n) {
        auto slot = std::make_unique<ExtractionSlot>();
        slot->number = n;
        renewWait(*slot);
        m_slots.push_back(std::move(slot));
    }
}

void ListingRun::renewWait(ExtractionSlot& slot)
{
    // A wait given up ends its archiver, and its end is never heard of.
    slot.wait = std::make_unique<ArchiverWait>(m_services.processes);
    slot.wait->setPollInterval(m_pollMs);
    ExtractionSlot* raw = &slot;
    connect(slot.wait.get(), &ArchiverWait::finished, this, [this, raw] { stepEnded(raw); });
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
    Procedure p(m_errors, ReportLocation::StartListing);
    const int64_t i = m_index;
    p.run(ShowBusyPointerAgain, [&] { m_observer.busyChanged(true); });
    p.run(ShowShare, [&] {
        const int c = m_archives.count();
        if (c == 0)
            throw PlatformError(QStringLiteral("Division by zero"), DivisionByZero);
        m_progress.setValue(double(i) / double(c) * 100.0);
    });
    m_archive.clear();
    p.run(TakeArchivePath, [&] { m_archive = m_archives.textAt(static_cast<int>(i)); });

    p.run(ExtractArchive, [&] {
        if (!m_archive.isEmpty())
            m_observer.archiveStarting(i, m_count, m_archive);
    });

    // The slots take the next archives (this one first, unless a slot took
    // it ahead of its turn).
    fillSlots();
    ExtractionSlot* slot = slotHolding(i);
    if (slot && slot->archive != m_archive) {
        // The list changed since the slot took the archive: this turn lists
        // what is at its place now.
        freeSlot(*slot);
        launch(*slot, i);
    }
    if (!slot || !slot->running)
        return false;
    showWaitOf(*slot);
    return true;
}

void ListingRun::fillSlots()
{
    for (auto& slot : m_slots) {
        if (m_nextLaunch > m_count || m_nextLaunch >= m_index + m_jobs || m_cancelled)
            return;
        if (slot->isFree())
            launch(*slot, m_nextLaunch++);
    }
}

ExtractionSlot* ListingRun::slotHolding(int64_t index) const
{
    for (const auto& slot : m_slots) {
        if (slot->index == index)
            return slot.get();
    }
    return nullptr;
}

void ListingRun::launch(ExtractionSlot& slot, int64_t index)
{
    Procedure p(m_errors, ReportLocation::StartListing);
    slot.index = index;
    slot.archive.clear();
    slot.started = false;
    slot.listing = false;
    slot.running = false;
    slot.indexRows.reset();
    slot.outcome = ArchiveOutcome();
    slot.folder = m_runFolder.path();
    slot.inRam = false;
    slot.space = FreeSpaceGuard();
    // The turn's own archive is the one the turn took (and reported on);
    // one further down the list is read quietly: a change of the list
    // before its turn is caught then.
    if (index == m_index) {
        slot.archive = m_archive;
    } else {
        try {
            slot.archive = m_archives.textAt(static_cast<int>(index));
        } catch (const PlatformError&) {
        }
    }
    p.run(ExtractArchive, [&] {
        if (slot.archive.isEmpty())
            return; // no entry to list
        // Only a regular file (links followed) goes to the archiver: a pipe
        // would keep it waiting for ever, a folder would give the rows of
        // every archive inside it.
        const QString notAFile = notARegularFile(absoluteArchivePath(slot.archive));
        if (!notAFile.isEmpty()) {
            slot.outcome.status = ArchiveOutcome::Failed;
            slot.outcome.exitCode = -1;
            slot.outcome.reason = notAFile;
            return;
        }
        if (m_readIndexes) {
            // The index is read on a worker thread (see indexReadEnded); no
            // archiver is started where it gives the rows.
            startIndexRead(slot);
            return;
        }
        extractOrList(slot, false);
    });
}

void ListingRun::extractOrList(ExtractionSlot& slot, bool mayList)
{
    // Formats the in-process index reader leaves out: the archiver's own
    // listing, when it gives the extraction's rows (see listingEnded).
    if (mayList && !m_archiver.isEmpty() && mayListWithArchiver(absoluteArchivePath(slot.archive)) &&
        startArchiverListing(slot))
        return;
    if (m_archiver.isEmpty()) {
        // Nothing was staged (the error report said why): no start.
        slot.outcome.status = ArchiveOutcome::Failed;
        slot.outcome.exitCode = -1;
        slot.outcome.reason = QStringLiteral("the archiver could not be prepared (see the error report)");
        return;
    }
    if (!startArchiver(slot, roomInRam(slot))) {
        slot.outcome.status = ArchiveOutcome::Failed;
        slot.outcome.exitCode = slot.wait->exitCode();
        slot.outcome.reason = QStringLiteral("the archiver could not be started");
    }
}

void ListingRun::startIndexRead(ExtractionSlot& slot)
{
    // The reader works on a copy of the path and owns its result; a run
    // that lets go of it (a stop, the list changed) only raises its flag.
    auto promise = std::make_shared<QPromise<std::optional<std::vector<std::string>>>>();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    slot.indexAbandoned = abandoned;
    slot.indexRead = std::make_unique<QFutureWatcher<std::optional<std::vector<std::string>>>>();
    ExtractionSlot* raw = &slot;
    connect(slot.indexRead.get(), &QFutureWatcherBase::finished, this, [this, raw] { stepEnded(raw); });
    slot.indexRead->setFuture(promise->future());
    slot.readingIndex = true;
    slot.running = true;
    promise->start();
    const QString path = absoluteArchivePath(slot.archive);
    const QString archive = slot.archive;
    m_readerPool.start([promise, abandoned, path, archive] {
        // The rows are made whole here too, so the run's thread only
        // stores them.
        std::optional<std::vector<std::string>> rows =
            readArchiveIndexRows(path, encodeNativePath(archive + QLatin1Char('/')), abandoned.get());
        // What the reading of a big index took is given back to the system
        // (the C library keeps a thread's freed memory for that thread).
        if (rows && rows->size() >= BigIndexRows)
            ::malloc_trim(0);
        promise->addResult(std::move(rows));
        promise->finish();
    });
}

void ListingRun::indexReadEnded(ExtractionSlot& slot)
{
    slot.readingIndex = false;
    std::optional<std::vector<std::string>> rows;
    if (slot.indexRead && slot.indexRead->future().resultCount() > 0)
        rows = slot.indexRead->future().takeResult();
    slot.indexRead.reset();
    slot.indexAbandoned.reset();
    if (m_cancelled || !m_running)
        return;
    if (rows) {
        slot.indexRows = std::move(rows);
        return;
    }
    extractOrList(slot, true);
}

void ListingRun::abandonIndexRead(ExtractionSlot& slot)
{
    if (slot.indexAbandoned)
        slot.indexAbandoned->store(true);
    slot.indexAbandoned.reset();
    slot.indexRead.reset(); // its end is never heard of
    slot.readingIndex = false;
}

bool ListingRun::roomInRam(ExtractionSlot& slot)
{
    const QString ram = m_runFolder.ramFolder();
    if (ram.isEmpty())
        return false;
    SpaceReading r;
    try {
        r = m_services.freeSpace->read(ram);
    } catch (const PlatformError&) {
        return false;
    }
    slot.ramBudget = ramBudgetFor(slot.archive, r.totalBytes);
    if (slot.ramBudget == 0)
        return false;
    // The budgets of the other archives extracting there are taken too.
    uint64_t wanted = slot.ramBudget + freeSpaceReserve(r.totalBytes);
    for (const auto& other : m_slots) {
        if (other.get() != &slot && other->running && other->inRam)
            wanted += other->ramBudget;
    }
    return r.freeBytes > wanted && (r.totalInodes == 0 || r.freeInodes > 2 * inodeReserve(r.totalInodes));
}

bool ListingRun::startArchiver(ExtractionSlot& slot, bool inRam)
{
    Procedure p(m_errors, ReportLocation::StartListing);
    QStringList arguments;
    // The archiver starts in the slot's folder and extracts into its
    // scratch folder by the relative name.
    p.run(FormArguments, [&] { arguments = archiverArguments(slot.scratchName(), absoluteArchivePath(slot.archive)); });
    slot.inRam = inRam;
    slot.folder = inRam ? m_runFolder.ramFolder() : m_runFolder.path();
    slot.space = FreeSpaceGuard();
    slot.space.freeSpace = m_services.freeSpace;
    slot.space.path = slot.folder;
    if (inRam) {
        // The archive may use its budget of the RAM folder, no more: past it,
        // it is stopped and extracted again in the temporary folder.
        try {
            const SpaceReading r = m_services.freeSpace->read(slot.folder);
            slot.space.floorBytes = r.freeBytes > slot.ramBudget ? r.freeBytes - slot.ramBudget : r.freeBytes;
        } catch (const PlatformError&) {
        }
    }
    slot.started =
        slot.wait->start(m_archiver, arguments, slot.folder, ArchiverWait::Display(), 0,
                         slot.space.path.isEmpty() ? nullptr : &slot.space, slot.errorOutput(m_runFolder.path()));
    slot.running = slot.started;
    return slot.started;
}

bool ListingRun::startArchiverListing(ExtractionSlot& slot)
{
    slot.folder = m_runFolder.path();
    slot.space = FreeSpaceGuard();
    slot.space.freeSpace = m_services.freeSpace;
    slot.space.path = slot.folder;
    slot.listing =
        slot.wait->start(m_archiver, archiverListingArguments(absoluteArchivePath(slot.archive)), slot.folder,
                         ArchiverWait::Display(), 0, slot.space.path.isEmpty() ? nullptr : &slot.space,
                         slot.errorOutput(m_runFolder.path()), slot.listingOutput(m_runFolder.path()));
    slot.running = slot.listing;
    return slot.listing;
}

void ListingRun::listingEnded(ExtractionSlot& slot)
{
    // The listing's rows where they are exactly the extraction's; else the
    // archive is extracted after all.
    slot.listing = false;
    const QString output = slot.listingOutput(m_runFolder.path());
    QByteArray text;
    try {
        text = fs::readFile(output);
        fs::removeFile(output);
    } catch (const PlatformError&) {
    }
    if (m_cancelled || !m_running)
        return;
    const int exitCode = slot.space.stopped ? -1 : slot.wait->exitCode();
    if (const std::optional<QStringList> inner =
            rowsFromArchiverListing(text, exitCode, absoluteArchivePath(slot.archive)))
        slot.indexRows = wholeRows(slot.archive, *inner);
    else
        extractOrList(slot, false);
}

void ListingRun::showWaitOf(ExtractionSlot& slot)
{
    m_waitingFor = &slot;
    if (slot.readingIndex)
        return; // no archiver yet: nothing to show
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
    slot->running = false;
    if (slot->readingIndex || slot->listing) {
        if (slot->readingIndex)
            indexReadEnded(*slot);
        else
            listingEnded(*slot);
        if (slot->running) {
            // The listing or extraction that follows.
            if (m_waitingFor == slot)
                showWaitOf(*slot);
            return;
        }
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
    }
    if (m_waitingFor != slot)
        return; // ahead of its turn: it waits for the run to reach it
    m_waitingFor = nullptr;
    archiveEnded(*slot);
    advance();
}

bool ListingRun::outgrewRam(ExtractionSlot& slot)
{
    if (!slot.inRam || !slot.started || m_cancelled || !m_running)
        return false;
    QByteArray errorText;
    try {
        errorText = fs::readFile(slot.errorOutput(m_runFolder.path()));
    } catch (const PlatformError&) {
    }
    const bool outgrew = slot.space.stopped || reportsFullDisk(errorText);
    if (!outgrew)
        return false;
    try {
        removeFolder(slot.scratch());
    } catch (const PlatformError&) {
        setAsideScratchFolder(slot.scratch(), slot.index);
    }
    return true;
}

void ListingRun::archiveEnded(ExtractionSlot& slot)
{
    Procedure p(m_errors, ReportLocation::StartListing);
    ArchiveOutcome outcome = slot.outcome;
    FreeSpaceGuard& space = slot.space;
    const QString errorOutput = slot.errorOutput(m_runFolder.path());
    const QString scratch = slot.scratch();
    QByteArray errorText;
    if (slot.started) {
        outcome.exitCode = slot.wait->exitCode();
        try {
            errorText = fs::readFile(errorOutput);
            fs::removeFile(errorOutput);
        } catch (const PlatformError&) {
            // The archiver said nothing.
        }
        // An archiver that died of a full disk before the guard saw it.
        if (!space.stopped && reportsFullDisk(errorText)) {
            belowReserve(space);
            space.stopped = true;
        }
    }
    outcome.stoppedForSpace = slot.started && space.stopped;
    p.run(ExtractArchive, [&] {
        if (outcome.stoppedForSpace && !m_spaceReported) {
            m_spaceReported = true;
            throw PlatformError(fullDiskMessage(m_archive, space), DiskFull);
        }
    });
    // What the archiver could not decrypt it deleted (7z) or left empty
    // (zip); either way the entries still get their rows, in their places.
    if (slot.started)
        makeEntryPlaceholders(scratch, undecryptedEntries(errorText));

    RowCounter counter(m_rows);
    const bool bigIndex = slot.indexRows && slot.indexRows->size() >= BigIndexRows;
    if (slot.indexRows) {
        p.run(WalkExtractedTree, [&] {
            // An index of a million names must not hold the window: events
            // run in between, as during a walk.
            int sinceYield = 0;
            // Each row's own copy goes as soon as the store has it, so the
            // rows are not held twice, nor freed all at once at the end.
            for (std::string& row : *slot.indexRows) {
                counter.appendNativeRow(row);
                std::string().swap(row);
                if (++sinceYield == 256) {
                    sinceYield = 0;
                    m_services.pump.yield();
                }
            }
        });
        outcome.status = ArchiveOutcome::Listed;
    } else {
        // The walk removes the files as it goes: the removal below then
        // only meets folders.
        p.run(WalkExtractedTree, [&] {
            walkExtractedTree(scratch, m_archive, counter, m_services.pump, m_errors, AfterWalk::RemoveFiles);
        });
    }
    if (p.test(TestScratchFolder, [&] { return isDirectory(scratch) == std::optional<bool>(true); }))
        p.run(RemoveScratchFolder, [&] { removeFolder(scratch); });
    setAsideScratchFolder(scratch, m_index);

    if (!m_archive.isEmpty()) {
        outcome.rows = counter.rows;
        if (slot.started) {
            const bool complete = outcome.exitCode == 0 && !outcome.stoppedForSpace;
            if (complete)
                outcome.status = ArchiveOutcome::Listed;
            else
                outcome.status = outcome.rows > 0 ? ArchiveOutcome::ListedPartly : ArchiveOutcome::Failed;
            if (!complete) {
                outcome.reason = outcome.stoppedForSpace ? fullDiskReason(space) : archiverReason(errorText, m_archive);
                if (outcome.reason.isEmpty())
                    outcome.reason = exitCodeMeaning(outcome.exitCode);
            }
        }
        markOutcome(outcome);
        m_observer.archiveListed(m_index, m_archive, outcome);
    }
    freeSlot(slot);
    if (bigIndex)
        ::malloc_trim(0); // the rows' copies, freed above
}

void ListingRun::freeSlot(ExtractionSlot& slot)
{
    if (slot.running) {
        // Taken back before its turn (the list changed, or the run stops):
        // its archiver ends and what it made goes.
        if (slot.readingIndex)
            abandonIndexRead(slot);
        else
            renewWait(slot);
        slot.running = false;
    }
    if ((slot.started || slot.listing) && m_runFolder.isValid()) {
        try {
            if (isDirectory(slot.scratch()) == std::optional<bool>(true))
                removeFolder(slot.scratch());
        } catch (const PlatformError&) {
        }
        for (const QString& file : {slot.errorOutput(m_runFolder.path()), slot.listingOutput(m_runFolder.path())}) {
            try {
                fs::removeFile(file);
            } catch (const PlatformError&) {
            }
        }
    }
    if (m_waitingFor == &slot)
        m_waitingFor = nullptr;
    slot.index = 0;
    slot.started = false;
    slot.listing = false;
    slot.indexRows.reset();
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
        abandonIndexRead(*slot);
    }
    m_cancelled = true;
    stopAllArchivers();
    m_runFolder.release();
}

void ListingRun::finishRun()
{
    Procedure p(m_errors, ReportLocation::StartListing);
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
