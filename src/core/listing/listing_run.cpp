#include "core/listing/listing_run.h"

#include "core/archive_list/archive_list_model.h"
#include "core/index/archive_index.h"
#include "core/listing/archiver_command.h"
#include "core/listing/archiver_messages.h"
#include "core/listing/extracted_tree_walk.h"
#include "core/listing/listing_observer.h"
#include "core/listing/progress_display.h"
#include "core/report/procedure.h"
#include "core/report/report_locations.h"
#include "core/results/row_sink.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QElapsedTimer>
#include <QTimer>

#include <cerrno>
#include <cstdio>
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

} // namespace

ListingRun::ListingRun(ListingServices services, ArchiveListModel& archives, RowSink& rows, ProgressDisplay& progress,
                       ListingObserver& observer, ErrorSink& errors, QObject* parent)
    : QObject(parent), m_services(services), m_archives(archives), m_rows(rows), m_progress(progress),
      m_observer(observer), m_errors(errors), m_wait(services.processes)
{
    connect(&m_wait, &ArchiverWait::finished, this, &ListingRun::archiverEnded);
}

ListingRun::~ListingRun() = default;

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
    m_scratch.clear();
    m_errorOutput.clear();
    m_programPath.clear();
    m_libraryPath.clear();
    m_archiver.clear();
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
        m_scratch = m_runFolder.scratchFolder();
        m_programPath = m_runFolder.archiverProgramPath();
        m_libraryPath = m_runFolder.archiverLibraryPath();
        m_errorOutput = m_runFolder.path() + QStringLiteral("/archiver-errors");
        return isDirectory(m_scratch) == std::optional<bool>(true);
    });

    // Without a private folder there is nothing to prepare: the one report
    // above said why, and every archive will say it was not listed.
    bool libraryStaged = false;
    bool programStaged = false;
    if (m_runFolder.isValid()) {
        if (scratchThere)
            p.run(EmptyScratchFolder, [&] { removeFolder(m_scratch); });
        else
            p.run(MakeScratchFolder, [&] { fs::makeFolder(m_scratch, 0700); });

        // Staging: each file is written unless present and checked byte for
        // byte against the copy the program carries.
        EventPump& pump = m_services.pump;
        libraryStaged = p.run(StageLibrary, [&] { stageArchiverLibrary(pump, m_services.resources, m_runFolder); });
        programStaged = p.run(StageProgram, [&] { stageArchiverProgram(pump, m_services.resources, m_runFolder); });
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
    m_space = FreeSpaceGuard();
    m_space.freeSpace = m_services.freeSpace;
    m_space.path = m_runFolder.path();
    m_spaceReported = false;
}

void ListingRun::archiverEnded()
{
    archiveEnded();
    advance();
}

void ListingRun::advance()
{
    // Archives done without an archiver (read from their index, or not to be
    // extracted) are done at once; the loop stops at the first archiver that
    // runs and goes on when it has ended. A long stretch of archives done at
    // once goes on from the event loop every 20 ms, so the window stays
    // painted and a stop is heard.
    QElapsedTimer slice;
    slice.start();
    while (++m_index <= m_count && !m_cancelled) {
        if (startArchive())
            return;
        archiveEnded();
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

bool ListingRun::startArchive()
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
    QStringList arguments;
    // The archiver starts in the private folder and extracts into its
    // scratch folder by the relative name (see ScratchFolderName).
    p.run(FormArguments, [&] { arguments = archiverArguments(ScratchFolderName, absoluteArchivePath(m_archive)); });
    m_started = false;
    m_indexRows.reset();
    m_outcome = ArchiveOutcome();
    p.run(ExtractArchive, [&] {
        if (m_archive.isEmpty())
            return; // no entry to list
        m_observer.archiveStarting(i, m_count, m_archive);
        // Only a regular file (links followed) goes to the archiver: a pipe
        // would keep it waiting for ever, a folder would give the rows of
        // every archive inside it.
        const QString notAFile = notARegularFile(absoluteArchivePath(m_archive));
        if (!notAFile.isEmpty()) {
            m_outcome.status = ArchiveOutcome::Failed;
            m_outcome.exitCode = -1;
            m_outcome.reason = notAFile;
            return;
        }
        if (m_readIndexes) {
            // The index gives the rows at once where it can be trusted to
            // give exactly the extraction's rows; no archiver is started.
            m_indexRows = readArchiveIndex(absoluteArchivePath(m_archive));
            if (m_indexRows)
                return;
        }
        if (m_archiver.isEmpty()) {
            // Nothing was staged (the error report said why): no start.
            m_outcome.status = ArchiveOutcome::Failed;
            m_outcome.exitCode = -1;
            m_outcome.reason = QStringLiteral("the archiver could not be prepared (see the error report)");
            return;
        }
        m_space.stopped = false;
        ArchiverWait::Display display;
        display.bar = &m_progress;
        display.caption = m_progress.text();
        display.value = nearestWhole(m_progress.value());
        display.count = m_archives.count();
        m_started = m_wait.start(m_archiver, arguments, m_runFolder.path(), display, 0,
                                 m_space.path.isEmpty() ? nullptr : &m_space, m_errorOutput);
        if (!m_started) {
            m_outcome.status = ArchiveOutcome::Failed;
            m_outcome.exitCode = m_wait.exitCode();
            m_outcome.reason = QStringLiteral("the archiver could not be started");
        }
    });
    return m_started;
}

void ListingRun::archiveEnded()
{
    Procedure p(m_errors, ReportLocation::StartListing);
    QByteArray errorText;
    if (m_started) {
        m_outcome.exitCode = m_wait.exitCode();
        try {
            errorText = fs::readFile(m_errorOutput);
            fs::removeFile(m_errorOutput);
        } catch (const PlatformError&) {
            // The archiver said nothing.
        }
        // An archiver that died of a full disk before the guard saw it.
        if (!m_space.stopped && reportsFullDisk(errorText)) {
            belowReserve(m_space);
            m_space.stopped = true;
        }
    }
    m_outcome.stoppedForSpace = m_started && m_space.stopped;
    p.run(ExtractArchive, [&] {
        if (m_outcome.stoppedForSpace && !m_spaceReported) {
            m_spaceReported = true;
            throw PlatformError(fullDiskMessage(m_archive, m_space), DiskFull);
        }
    });
    // What the archiver could not decrypt it deleted (7z) or left empty
    // (zip); either way the entries still get their rows, in their places.
    if (m_started)
        makeEntryPlaceholders(m_scratch, undecryptedEntries(errorText));

    RowCounter counter(m_rows);
    if (m_indexRows) {
        p.run(WalkExtractedTree, [&] {
            for (const QString& inner : *m_indexRows)
                counter.appendRow(m_archive + QLatin1Char('/') + inner);
        });
        m_outcome.status = ArchiveOutcome::Listed;
    } else {
        p.run(WalkExtractedTree, [&] { walkExtractedTree(m_scratch, m_archive, counter, m_services.pump, m_errors); });
    }
    if (p.test(TestScratchFolder, [&] { return isDirectory(m_scratch) == std::optional<bool>(true); }))
        p.run(RemoveScratchFolder, [&] { removeFolder(m_scratch); });
    setAsideScratchFolder(m_scratch, m_index);

    if (!m_archive.isEmpty()) {
        m_outcome.rows = counter.rows;
        if (m_started) {
            const bool complete = m_outcome.exitCode == 0 && !m_outcome.stoppedForSpace;
            if (complete)
                m_outcome.status = ArchiveOutcome::Listed;
            else
                m_outcome.status = m_outcome.rows > 0 ? ArchiveOutcome::ListedPartly : ArchiveOutcome::Failed;
            if (!complete) {
                m_outcome.reason =
                    m_outcome.stoppedForSpace ? fullDiskReason(m_space) : archiverReason(errorText, m_archive);
                if (m_outcome.reason.isEmpty())
                    m_outcome.reason = exitCodeMeaning(m_outcome.exitCode);
            }
        }
        markOutcome();
        m_observer.archiveListed(m_index, m_archive, m_outcome);
    }
}

void ListingRun::markOutcome()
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
        m_archives.setOutcomeAt(position, m_outcome);
}

void ListingRun::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_wait.stop();
}

void ListingRun::abort()
{
    // The archiver's end must not lead to the walk or the next archive.
    disconnect(&m_wait, &ArchiverWait::finished, this, &ListingRun::archiverEnded);
    m_cancelled = true;
    m_wait.stop();
    m_runFolder.release();
}

void ListingRun::finishRun()
{
    Procedure p(m_errors, ReportLocation::StartListing);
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
