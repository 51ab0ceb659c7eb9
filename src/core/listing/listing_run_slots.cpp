// What a listing run's slots do ahead of their archives' turns: take an
// archive, read its index on a worker thread or have the archiver list or
// extract it (in the RAM folder when it has room), and give the slot back.
// The turns themselves, in the list's order, are in listing_run.cpp.
#include "core/listing/listing_run.h"

#include "core/archive_list/archive_list_model.h"
#include "core/index/archive_index.h"
#include "core/index/compressed_tar_index.h"
#include "core/index/index_reader.h"
#include "core/listing/archiver_command.h"
#include "core/listing/archiver_messages.h"
#include "core/listing/nested_archives.h"
#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/free_space.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <malloc.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace corvane {

using namespace ListingStep;

namespace {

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

} // namespace

void ListingRun::renewWait(ExtractionSlot& slot)
{
    // A wait given up ends its archiver, and its end is never heard of.
    slot.wait = std::make_unique<ArchiverWait>(m_services.processes);
    slot.wait->setPollInterval(m_pollMs);
    ExtractionSlot* raw = &slot;
    connect(slot.wait.get(), &ArchiverWait::finished, this, [this, raw] { stepEnded(raw); });
}

void ListingRun::launch(ExtractionSlot& slot, int64_t index)
{
    Procedure p(m_errors);
    slot.index = index;
    slot.archive.clear();
    slot.phase = ExtractionSlot::Phase::Ready;
    slot.extractionStarted = false;
    slot.listingReader = nullptr;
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
        // A compressed stream looked into gives the files of the tar inside:
        // read in the program where it is a tar the reading takes, else
        // extracted.
        bool streamExtracted = false;
        if (m_nested.enabled()) {
            const QString path = absoluteArchivePath(slot.archive);
            const ArchiveHead head = readArchiveHead(path);
            streamExtracted = isSingleCompressedStream(head) && !readsTarStream(path, head);
        }
        if (m_readIndexes && !streamExtracted) {
            // The index is read on a worker thread (see indexReadEnded); no
            // archiver is started where it gives the rows.
            startIndexRead(slot);
            return;
        }
        startExtraction(slot);
    });
}

void ListingRun::startExtraction(ExtractionSlot& slot)
{
    if (!archiverReady()) {
        // Nothing was staged (the error report said why): no start.
        slot.outcome.status = ArchiveOutcome::Failed;
        slot.outcome.exitCode = -1;
        slot.outcome.reason = QStringLiteral("the archiver could not be prepared (see the error report)");
        return;
    }
    if (!startArchiver(slot, roomInRam(slot, QStringList{slot.archive}))) {
        slot.outcome.status = ArchiveOutcome::Failed;
        slot.outcome.exitCode = slot.wait->exitCode();
        slot.outcome.reason = QStringLiteral("the archiver could not be started");
    }
}

void ListingRun::startIndexRead(ExtractionSlot& slot)
{
    // The reader works on a copy of the path and owns its result; a run
    // that lets go of it (a stop, the list changed) only raises its flag.
    auto promise = std::make_shared<QPromise<IndexReadResult>>();
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    slot.indexAbandoned = abandoned;
    slot.indexRead = std::make_unique<QFutureWatcher<IndexReadResult>>();
    ExtractionSlot* raw = &slot;
    connect(slot.indexRead.get(), &QFutureWatcherBase::finished, this, [this, raw] { stepEnded(raw); });
    slot.indexRead->setFuture(promise->future());
    slot.phase = ExtractionSlot::Phase::ReadingIndex;
    promise->start();
    const QString path = absoluteArchivePath(slot.archive);
    const QString archive = slot.archive;
    const StreamReading streams = m_nested.enabled() ? StreamReading::TarInside : StreamReading::AsListed;
    m_readerPool.start([promise, abandoned, path, archive, streams] {
        // The rows are made whole here too, so the run's thread only
        // stores them.
        IndexReadResult result =
            readArchiveIndexRows(path, encodeNativePath(archive + QLatin1Char('/')), abandoned.get(), streams);
        // What the reading of a big index took is given back to the system
        // (the C library keeps a thread's freed memory for that thread).
        if (result.rows && result.rows->size() >= BigIndexRows)
            ::malloc_trim(0);
        promise->addResult(std::move(result));
        promise->finish();
    });
}

void ListingRun::indexReadEnded(ExtractionSlot& slot)
{
    IndexReadResult result;
    if (slot.indexRead && slot.indexRead->future().resultCount() > 0)
        result = slot.indexRead->future().takeResult();
    slot.indexRead.reset();
    slot.indexAbandoned.reset();
    if (m_cancelled || !m_running)
        return;
    if (result.rows && !rowsNeedExtraction(*result.rows)) {
        slot.indexRows = std::move(result.rows);
        return;
    }
    if (result.rows) {
        startExtraction(slot);
        return;
    }
    // A reader of the archiver's own listing has the archiver list it;
    // anything else no reader trusts is extracted.
    if (result.needsArchiverListing != nullptr && archiverReady() &&
        startArchiverListing(slot, *result.needsArchiverListing))
        return;
    startExtraction(slot);
}

bool ListingRun::readsTarStream(const QString& path, const ArchiveHead& head) const
{
    return m_nested.enabled() && isReadableTarStream(head.signature) && compressedStreamHoldsTar(path, head.signature);
}

bool ListingRun::rowsNeedExtraction(const std::vector<std::string>& rows) const
{
    return m_nested.enabled() && rowsHoldNestedArchive(rows, m_nested.extensions);
}

bool ListingRun::beginNested(ExtractionSlot& slot, const QString& tree)
{
    if (!m_nested.enabled() || m_cancelled || !m_running || !m_runFolder.isValid() || slot.archive.isEmpty())
        return false;
    auto nested =
        std::make_unique<NestedExpansion>(m_services.processes, m_services.freeSpace, m_archiver, m_runFolder.path(),
                                          QStringLiteral("nested%1").arg(slot.number), m_nested, m_pollMs);
    nested->setBatching(m_batching);
    if (!nested->start(tree, absoluteArchivePath(slot.archive)))
        return false;
    ExtractionSlot* raw = &slot;
    connect(nested.get(), &NestedExpansion::finished, this, [this, raw] { stepEnded(raw); });
    slot.nested = std::move(nested);
    slot.phase = ExtractionSlot::Phase::ExpandingNested;
    return true;
}

void ListingRun::abandonIndexRead(ExtractionSlot& slot)
{
    if (slot.indexAbandoned)
        slot.indexAbandoned->store(true);
    slot.indexAbandoned.reset();
    slot.indexRead.reset(); // its end is never heard of
}

bool ListingRun::roomInRam(ExtractionSlot& slot, const QStringList& archives)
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
    // A batch may take what its archives together may take, within the
    // same eighth of the folder as one archive.
    slot.ramBudget = 0;
    for (const QString& archive : archives) {
        const uint64_t budget = ramBudgetFor(archive, r.totalBytes);
        if (budget == 0)
            return false;
        slot.ramBudget += budget;
    }
    slot.ramBudget = std::min(slot.ramBudget, r.totalBytes / 8);
    if (slot.ramBudget == 0)
        return false;
    // The budgets of the other archives extracting there are taken too.
    uint64_t wanted = slot.ramBudget + freeSpaceReserve(r.totalBytes);
    for (const auto& other : m_slots) {
        const bool extracting =
            other->phase == ExtractionSlot::Phase::Extracting || other->phase == ExtractionSlot::Phase::ExtractingBatch;
        if (other.get() != &slot && extracting && other->inRam)
            wanted += other->ramBudget;
    }
    return r.freeBytes > wanted && (r.totalInodes == 0 || r.freeInodes > 2 * inodeReserve(r.totalInodes));
}

void ListingRun::placeExtraction(ExtractionSlot& slot, bool inRam)
{
    slot.inRam = inRam;
    slot.folder = inRam ? m_runFolder.ramFolder() : m_runFolder.path();
    slot.space = FreeSpaceGuard();
    slot.space.freeSpace = m_services.freeSpace;
    slot.space.path = slot.folder;
    if (inRam) {
        // The archives may use their budget of the RAM folder, no more: past
        // it, the archiver is stopped and they are extracted again in the
        // temporary folder.
        try {
            const SpaceReading r = m_services.freeSpace->read(slot.folder);
            slot.space.floorBytes = r.freeBytes > slot.ramBudget ? r.freeBytes - slot.ramBudget : r.freeBytes;
        } catch (const PlatformError&) {
        }
    }
}

bool ListingRun::startArchiver(ExtractionSlot& slot, bool inRam)
{
    Procedure p(m_errors);
    QStringList arguments;
    // The archiver starts in the slot's folder and extracts into its
    // scratch folder by the relative name.
    p.run(FormArguments, [&] { arguments = archiverArguments(slot.scratchName(), absoluteArchivePath(slot.archive)); });
    placeExtraction(slot, inRam);
    slot.extractionStarted =
        slot.wait->start(m_archiver, arguments, slot.folder, ArchiverWait::Display(), 0,
                         slot.space.path.isEmpty() ? nullptr : &slot.space, slot.errorOutput(m_runFolder.path()));
    slot.phase = slot.extractionStarted ? ExtractionSlot::Phase::Extracting : ExtractionSlot::Phase::Ready;
    return slot.extractionStarted;
}

bool ListingRun::startArchiverListing(ExtractionSlot& slot, const IndexReader& reader)
{
    slot.listingReader = &reader;
    slot.folder = m_runFolder.path();
    slot.space = FreeSpaceGuard();
    slot.space.freeSpace = m_services.freeSpace;
    slot.space.path = slot.folder;
    const bool started =
        slot.wait->start(m_archiver, reader.archiverArguments(absoluteArchivePath(slot.archive)), slot.folder,
                         ArchiverWait::Display(), 0, slot.space.path.isEmpty() ? nullptr : &slot.space,
                         slot.errorOutput(m_runFolder.path()), slot.listingOutput(m_runFolder.path()));
    slot.phase = started ? ExtractionSlot::Phase::ListingWithArchiver : ExtractionSlot::Phase::Ready;
    return started;
}

void ListingRun::listingEnded(ExtractionSlot& slot)
{
    // The listing's rows where they are exactly the extraction's; else the
    // archive is extracted after all.
    const QString output = slot.listingOutput(m_runFolder.path());
    QByteArray text;
    try {
        text = fs::readFile(output);
        fs::removeFile(output);
    } catch (const PlatformError&) {
    }
    if (m_cancelled || !m_running)
        return;
    IndexRequest request;
    request.archivePath = absoluteArchivePath(slot.archive);
    request.archiverOutput = text;
    request.archiverExitCode = slot.space.stopped ? -1 : slot.wait->exitCode();
    const IndexReader* reader = std::exchange(slot.listingReader, nullptr);
    if (const std::optional<IndexTree> tree = reader != nullptr ? reader->read(request) : std::nullopt) {
        slot.indexRows = tree->nativeRows(encodeNativePath(slot.archive + QLatin1Char('/')));
        if (!rowsNeedExtraction(*slot.indexRows))
            return;
        slot.indexRows.reset();
    }
    startExtraction(slot);
}

bool ListingRun::outgrewRam(ExtractionSlot& slot)
{
    if (!slot.inRam || !slot.extractionStarted || m_cancelled || !m_running)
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

void ListingRun::freeSlot(ExtractionSlot& slot)
{
    const bool listing = slot.phase == ExtractionSlot::Phase::ListingWithArchiver;
    const bool batched = !slot.batchBase.isEmpty();
    if (slot.isWorking()) {
        // Taken back before its turn (the list changed, or the run stops):
        // its archiver ends and what it made goes.
        if (slot.phase == ExtractionSlot::Phase::ReadingIndex)
            abandonIndexRead(slot);
        else
            renewWait(slot);
    }
    // An archive taken back before its turn leaves its scratch folder and
    // files behind.
    if ((slot.extractionStarted || listing) && m_runFolder.isValid()) {
        try {
            if (fs::isFolder(slot.scratch()))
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
    slot.nested.reset(); // its archiver ends, its folders go
    if (batched)
        removeBatch(slot);
    if (m_waitingFor == &slot)
        m_waitingFor = nullptr;
    slot.index = 0;
    slot.phase = ExtractionSlot::Phase::Free;
    slot.extractionStarted = false;
    slot.listingReader = nullptr;
    slot.indexRows.reset();
}

} // namespace corvane
