#include "core/listing/listing_run.h"

#include "core/archive_list/archive_list_model.h"
#include "core/listing/archiver_command.h"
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

#include <cstdio>
#include <optional>
#include <string>

namespace corvane {

using namespace ListingStep;

namespace {

// Run-time error number of a failed division by zero.
constexpr int DivisionByZero = 11;
// Run-time error number of a full disk.
constexpr int DiskFull = 61;

QString gib(uint64_t bytes)
{
    return QString::number(double(bytes) / double(1ULL << 30), 'f', 2);
}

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

ListingRun::ListingRun(ListingServices services, const ArchiveListModel& archives, RowSink& rows,
                       ProgressDisplay& progress, ListingObserver& observer, ErrorSink& errors, QObject* parent)
    : QObject(parent), m_services(services), m_archives(archives), m_rows(rows), m_progress(progress),
      m_observer(observer), m_errors(errors), m_wait(services.processes)
{
    connect(&m_wait, &ArchiverWait::finished, this, &ListingRun::archiveEnded);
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
    m_programPath.clear();
    m_libraryPath.clear();
    m_archiver.clear();
    if (p.test(MakeRunFolder, [&] {
            m_runFolder = RunFolder::create(fs::temporaryFolder());
            m_scratch = m_runFolder.scratchFolder();
            m_programPath = m_runFolder.archiverProgramPath();
            m_libraryPath = m_runFolder.archiverLibraryPath();
            return isDirectory(m_scratch) == std::optional<bool>(true);
        })) {
        p.run(EmptyScratchFolder, [&] { removeFolder(m_scratch); });
    } else {
        p.run(MakeScratchFolder, [&] { fs::makeFolder(m_scratch, 0700); });
    }

    // Staging: each file is written unless present and checked byte for byte
    // against the copy the program carries.
    EventPump& pump = m_services.pump;
    const bool libraryStaged =
        p.run(StageLibrary, [&] { stageArchiverLibrary(pump, m_services.resources, m_runFolder); });
    const bool programStaged =
        p.run(StageProgram, [&] { stageArchiverProgram(pump, m_services.resources, m_runFolder); });

    // An archiver that is missing or does not match is never started: with
    // no program path every start fails at once and lists nothing.
    p.run(ChooseArchiver, [&] {
        if (libraryStaged && programStaged && m_runFolder.isValid())
            m_archiver = m_programPath;
    });

    p.run(ClearResults, [&] { m_rows.clearRows(); });

    m_count = 0; // wide enough for any number of entries
    p.run(CountArchives, [&] { m_count = m_archives.count(); });
    m_index = 0;
    m_space = FreeSpaceGuard();
    m_space.freeSpace = m_services.freeSpace;
    m_space.path = m_runFolder.path();
    m_spaceReported = false;
}

void ListingRun::advance()
{
    // Archives whose archiver cannot start are done at once; the loop stops
    // at the first archiver that runs and goes on when it has ended.
    while (++m_index <= m_count && !m_cancelled) {
        if (startArchive())
            return;
        archiveEnded();
        if (!m_running)
            return;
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
    bool started = false;
    p.run(ExtractArchive, [&] {
        if (m_archive.isEmpty())
            return; // no entry to list
        m_observer.archiveStarting(i, m_count, m_archive);
        m_space.stopped = false;
        ArchiverWait::Display display;
        display.bar = &m_progress;
        display.caption = m_progress.text();
        display.value = nearestWhole(m_progress.value());
        display.count = m_archives.count();
        started = m_wait.start(m_archiver, arguments, m_runFolder.path(), display, 0,
                               m_space.path.isEmpty() ? nullptr : &m_space);
    });
    return started;
}

void ListingRun::archiveEnded()
{
    Procedure p(m_errors, ReportLocation::StartListing);
    p.run(ExtractArchive, [&] {
        if (m_space.stopped && !m_spaceReported) {
            m_spaceReported = true;
            throw PlatformError(
                QStringLiteral("Disk full: the archiver was stopped while extracting %1 because only %2 GiB were "
                               "left free (the listing keeps %3 GiB free). The files extracted so far are "
                               "listed; later archives of this run are cut short the same way without another "
                               "message.")
                    .arg(m_archive, gib(m_space.freeBytesSeen), gib(m_space.reserveBytes)),
                DiskFull);
        }
    });
    p.run(WalkExtractedTree, [&] { walkExtractedTree(m_scratch, m_archive, m_rows, m_services.pump, m_errors); });
    if (p.test(TestScratchFolder, [&] { return isDirectory(m_scratch) == std::optional<bool>(true); }))
        p.run(RemoveScratchFolder, [&] { removeFolder(m_scratch); });
    setAsideScratchFolder(m_scratch, m_index);
    if (!m_archive.isEmpty())
        m_observer.archiveListed(m_index, m_archive, m_wait.exitCode(), m_space.stopped);

    // Called by the wait's notice: go on with the next archive.
    if (sender() == &m_wait)
        advance();
}

void ListingRun::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_wait.stop();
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
