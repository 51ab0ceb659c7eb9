// The listing run ("Start Listing Contents") and the walk of one extracted
// archive.
#include "app/form1.h"

#include <cstdio>
#include <string>
#include "platform/native_path.h"

#include "app/procedure_error.h"
#include "archive_list/folder_scan.h"
#include "listing/archiver_command.h"
#include "listing/file_routines.h"
#include "listing/run_and_wait.h"
#include "listing/run_folder.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/platform_error.h"

#include <cstdint>

namespace {

void setAsideScratchFolder(const QString& scratch, long long archiveIndex)
{
    if (IsDirectory(scratch) != std::optional<bool>(true))
        return;
    const std::string from = encodeNativePath(scratch);
    const std::string to = from + "-left-" + std::to_string(archiveIndex);
    ::rename(from.c_str(), to.c_str());
}


const QString RunLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton2_Click ");

// Run-time error number of a failed division by zero.
constexpr int DivisionByZero = 11;
// Run-time error number of a full disk.
constexpr int DiskFull = 61;

QString gib(uint64_t bytes) { return QString::number(double(bytes) / double(1ULL << 30), 'f', 2); }

} // namespace

void Form1::PushButton2_Click()
{
    Procedure p(*m_platform.messageBox, RunLocation);
    EventPump& pump = *m_platform.pump;

    // (100) A run in progress: a second click does nothing.
    if (p.test(100, [&] { return ListingBusy != 0; }))
        return;
    p.run(102, [&] { ListingBusy = -1; });
    if (p.test(104, [&] { return archiveList().count() == 0; })) {
        ListingBusy = 0;
        return;
    }
    p.run(106, [&] { setMousePointer(PointerHourglass); });

    // The run's private folder under the temporary folder: made fresh (private
    // folders of interrupted runs go first), removed with everything in it at
    // the end of the run, or when this function is left in any other way.
    // Its paths are empty while there is no such folder, so nothing is ever
    // done to a path outside it.
    RunFolder run;
    QString scratch;
    QString programPath;
    QString libraryPath;
    if (p.test(108, [&] {
            run = RunFolder::create(fs::temporaryFolder());
            scratch = run.scratchFolder();
            programPath = run.archiverProgramPath();
            libraryPath = run.archiverLibraryPath();
            return IsDirectory(scratch) == std::optional<bool>(true);
        })) {
        p.run(110, [&] { RemoveFolder(scratch); });
    } else { // (112)
        p.run(114, [&] { fs::makeFolder(scratch, 0700); });
    }

    // Staging: each file is written unless present and checked byte for byte
    // against the copy the program carries.
    const bool libraryStaged = p.run(116, [&] { stageArchiverLibrary(pump, *m_platform.resources, run); });
    const bool programStaged = p.run(122, [&] { stageArchiverProgram(pump, *m_platform.resources, run); });

    // (128) An archiver that is missing or does not match is never started:
    // with no program path every start fails at once and lists nothing.
    QString archiver;
    p.run(128, [&] {
        if (libraryStaged && programStaged && run.isValid())
            archiver = programPath;
    });

    p.run(130, [&] { results().clear(); });

    int64_t n = 0; // wide enough for any number of entries
    p.run(132, [&] { n = archiveList().count(); });
    FreeSpaceGuard space;
    space.freeSpace = m_platform.freeSpace;
    space.path = run.path();
    bool spaceReported = false;
    for (int64_t i = 1; i <= n; ++i) { // (134)
        p.run(136, [&] { setMousePointer(PointerHourglass); });
        p.run(138, [&] {
            const int c = archiveList().count();
            if (c == 0)
                throw PlatformError(QStringLiteral("Division by zero"), DivisionByZero);
            progressBar().setValue(double(i) / double(c) * 100.0);
        });
        QString archive;
        p.run(140, [&] { archive = archiveList().textAt(static_cast<int>(i)); });
        QStringList arguments;
        // The archiver starts in the private folder and extracts into its
        // scratch folder by the relative name (see ScratchFolderName).
        p.run(142, [&] { arguments = archiverArguments(ScratchFolderName, absoluteArchivePath(archive)); });
        p.run(144, [&] {
            if (archive.isEmpty())
                return; // no entry to list
            space.stopped = false;
            ProgressDisplay& bar = progressBar();
            RunAndWait(*m_platform.processes, pump, archiver, arguments, 0, &bar, bar.text(),
                       nearestWhole(bar.value()), archiveList().count(), space.path.isEmpty() ? nullptr : &space,
                       run.path());
            if (space.stopped && !spaceReported) {
                spaceReported = true;
                throw PlatformError(
                    QStringLiteral("Disk full: the archiver was stopped while extracting %1 because only %2 GiB were "
                                   "left free (the listing keeps %3 GiB free). The files extracted so far are "
                                   "listed; later archives of this run are cut short the same way without another "
                                   "message.")
                        .arg(archive, gib(space.freeBytesSeen), gib(space.reserveBytes)),
                    DiskFull);
            }
        });
        p.run(146, [&] { ListExtractedFiles(scratch, archive); });
        if (p.test(148, [&] { return IsDirectory(scratch) == std::optional<bool>(true); }))
            p.run(150, [&] { RemoveFolder(scratch); });
        // A scratch folder that could not be removed is moved aside within
        // the run folder (which goes as a whole at the end), so the next
        // archive is never extracted on top of it and listed with its files.
        setAsideScratchFolder(scratch, i);
    } // (152)

    p.run(154, [&] { DeleteFileQuietly(pump, programPath); });
    p.run(156, [&] {
        DeleteFileQuietly(pump, libraryPath);
        run.release();
    });
    p.run(158, [&] { setMousePointer(PointerDefault); });
    p.run(160, [&] { progressBar().setValue(0); });
    p.run(162, [&] { progressBar().setText(QStringLiteral("Progress Bar")); });
    p.run(164, [&] {
        m_platform.messageBox->show(QStringLiteral("Done."), QString(), MessageBox::NoIcon, MessageBox::OkOnly,
                                    MessageBox::Ok);
    });
    p.run(166, [&] { ListingBusy = 0; });
}

void Form1::ListExtractedFiles(const QString& folder, const QString& archivePath)
{
    // Nothing extracted (or no scratch folder at all): no rows.
    if (folder.isEmpty() || IsDirectory(folder) != std::optional<bool>(true))
        return;
    QStringList folders{folder + QLatin1Char('/')};
    // The search keeps what it read of every folder, so each folder of the
    // extracted tree is read once.
    FolderListings listings(QStringLiteral("*.*"));
    GetSubDirectories2016(m_platform, folders, true, CodePage::Locale, &listings);
    const QStringList walk = folders;
    for (const QString& entry : walk) {
        const QString v = entry.left(entry.size() - 1);
        const std::vector<fs::Entry> files = listings.take(entry);
        for (const fs::Entry& file : files) {
            const QString& name = file.name;
            if (name.startsWith(QLatin1Char('~')))
                continue;
            const QString full = v + QLatin1Char('/') + name;
            // Only the leading scratch folder is replaced: the inner path may
            // well hold the same text again, and it stays as it is.
            const QString row = full.startsWith(folder) ? archivePath + full.mid(folder.size()) : full;
            results().append(row);
        }
    }
}
