#include "core/listing/run_folder.h"

#include "platform/event_pump.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/private_folder.h"
#include "platform/resource_store.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

// Exactly the names mkdtemp gives a run folder: the prefix and six letters
// or digits.
bool isRunFolderName(const QString& name)
{
    const QString prefix = QLatin1String(RunFolder::Prefix);
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
        return false;
    for (qsizetype i = prefix.size(); i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (!(c.unicode() < 0x80 && c.isLetterOrNumber()))
            return false;
    }
    return true;
}

// A folder without a lock file is either a run that is just being set up,
// or one that died before taking its lock. Only an old one counts as stale.
bool isOldUnlockedFolder(const QString& folder)
{
    struct stat st {};
    if (::lstat(encodeNativePath(folder).c_str(), &st) != 0)
        return false;
    return ::time(nullptr) - st.st_mtime > 60;
}

void checkStaged(const QByteArray& carried, const QString& path)
{
    if (fs::readFile(path) != carried) {
        throw PlatformError(
            QStringLiteral("The staged file %1 does not match the archiver carried by the program").arg(path));
    }
}

// A new private folder under parent, made exclusively (never through a
// link) with owner-only permissions and locked; private folders of runs
// that are gone go first.
QString makeLockedFolder(const QString& parent, UniqueFd& lock)
{
    RunFolder::removeStale(parent);
    const QString path = makePrivateFolder(parent, QLatin1String(RunFolder::Prefix));
    try {
        lock = lockPrivateFolder(path);
    } catch (...) {
        try {
            removePrivateFolder(path);
        } catch (const PlatformError&) {
        }
        throw;
    }
    return path;
}

// Makes Corvane's own folder (and the cache folder above it) when missing,
// and makes sure it is a real folder of the user's with mode 0700.
void preparePrivateParent(const QString& folder)
{
    const std::string native = encodeNativePath(folder);
    const std::string above = encodeNativePath(folder.section(QLatin1Char('/'), 0, -2));
    if (!above.empty() && ::mkdir(above.c_str(), 0700) != 0 && errno != EEXIST)
        throw PlatformError::fromErrno(errno, decodeNativePath(above));
    if (::mkdir(native.c_str(), 0700) != 0 && errno != EEXIST)
        throw PlatformError::fromErrno(errno, folder);
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0)
        throw PlatformError::fromErrno(errno, folder);
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw PlatformError(QStringLiteral("not a folder of the user's own"));
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.c_str(), 0700) != 0)
        throw PlatformError::fromErrno(errno, folder);
}

const QString NoRunning = QStringLiteral("its file system does not allow running programs");

// The user's runtime folder, and why it may not be used ("" when it may).
ProgramFolderCandidate runtimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    ProgramFolderCandidate c;
    c.folder = decodeNativePath(runtime.toStdString());
    struct stat st {};
    if (!c.folder.startsWith(QLatin1Char('/')))
        c.refusal = QStringLiteral("not an absolute path");
    else if (::lstat(runtime.constData(), &st) != 0)
        c.refusal = PlatformError::fromErrno(errno, QString()).description();
    else if (!S_ISDIR(st.st_mode))
        c.refusal = QStringLiteral("not a folder");
    else if (st.st_uid != ::geteuid())
        c.refusal = QStringLiteral("not owned by the user");
    else if ((st.st_mode & 07777) != 0700)
        c.refusal = QStringLiteral("not private to the user: mode %1").arg(st.st_mode & 07777, 4, 8, QChar('0'));
    return c;
}

} // namespace

QStringList ramFolderCandidates()
{
    QStringList out;
    if (!qgetenv("XDG_RUNTIME_DIR").isEmpty()) {
        const ProgramFolderCandidate runtime = runtimeFolder();
        if (runtime.refusal.isEmpty())
            out << runtime.folder;
    }
    out << QStringLiteral("/dev/shm");
    return out;
}

std::vector<ProgramFolderCandidate> programFolderCandidates()
{
    std::vector<ProgramFolderCandidate> out;
    if (!qgetenv("XDG_RUNTIME_DIR").isEmpty())
        out.push_back(runtimeFolder());
    ProgramFolderCandidate cache;
    cache.madeByUs = true;
    const QByteArray xdgCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray home = qgetenv("HOME");
    if (xdgCache.startsWith('/'))
        cache.folder = decodeNativePath(xdgCache.toStdString()) + QStringLiteral("/corvane");
    else if (home.startsWith('/'))
        cache.folder = decodeNativePath(home.toStdString()) + QStringLiteral("/.cache/corvane");
    else
        cache.refusal = QStringLiteral("no cache folder: neither XDG_CACHE_HOME nor HOME is an absolute path");
    out.push_back(cache);
    return out;
}

int RunFolder::removeStale(const QString& parentFolder)
{
    int removed = 0;
    std::vector<fs::Entry> entries;
    try {
        entries = fs::listFolder(parentFolder);
    } catch (const PlatformError&) {
        return 0;
    }
    for (const fs::Entry& e : entries) {
        if (e.kind != fs::Entry::Folder || !isRunFolderName(e.name))
            continue;
        const QString folder = parentFolder + QLatin1Char('/') + e.name;
        try {
            if (fs::ownerOf(folder) != ::geteuid())
                continue;
            // A live run holds its lock. The clean-up holds it in turn while
            // it works, so no other run cleans the same folder.
            UniqueFd lock;
            switch (takeFolderLock(folder, lock)) {
            case FolderLock::Taken:
                removePrivateFolder(folder);
                break;
            case FolderLock::Missing:
                // A run that died before taking its lock left an empty
                // folder; anything else under such a name is not ours.
                if (!isOldUnlockedFolder(folder) || ::rmdir(encodeNativePath(folder).c_str()) != 0)
                    continue;
                break;
            case FolderLock::Held:
            case FolderLock::Unreadable:
                continue;
            }
            ++removed;
        } catch (const PlatformError&) {
            // Someone else's, or not removable now: its lock (when it has
            // one) is still there, so a later run tries again.
        }
    }
    return removed;
}

RunFolder RunFolder::create(const QString& givenFolder)
{
    // The archiver starts inside the run folder, so its path must not depend
    // on the current folder.
    const QString temporaryFolder =
        givenFolder.startsWith(QLatin1Char('/')) ? givenFolder : QDir(givenFolder).absolutePath();
    RunFolder run;
    run.m_path = makeLockedFolder(temporaryFolder, run.m_lock);
    run.m_programFolder = run.m_path;
    if (allowsRunningPrograms(run.m_path))
        return run;

    // A temporary folder mounted noexec: the archiver goes where it can run.
    QStringList tried{QStringLiteral("%1 (%2)").arg(temporaryFolder, NoRunning)};
    for (const ProgramFolderCandidate& c : programFolderCandidates()) {
        const QString shown = c.folder.isEmpty() ? QStringLiteral("the cache folder") : c.folder;
        if (!c.refusal.isEmpty()) {
            tried << QStringLiteral("%1 (%2)").arg(shown, c.refusal);
            continue;
        }
        try {
            if (c.madeByUs)
                preparePrivateParent(c.folder);
            if (!allowsRunningPrograms(c.folder)) {
                tried << QStringLiteral("%1 (%2)").arg(shown, NoRunning);
                continue;
            }
            run.m_programFolder = makeLockedFolder(c.folder, run.m_programLock);
            return run;
        } catch (const PlatformError& e) {
            tried << QStringLiteral("%1 (%2)").arg(shown, e.description());
        }
    }
    run.m_programProblem =
        QStringLiteral("The archiver cannot be staged in a folder from which it may be run, so no archive can be "
                       "listed. Folders tried: %1. Set TEMP to a folder on a file system that allows running "
                       "programs.")
            .arg(tried.join(QStringLiteral("; ")));
    return run;
}

bool RunFolder::addRamFolder(const QStringList& parents)
{
    if (!isValid() || !m_ramFolder.isEmpty())
        return !m_ramFolder.isEmpty();
    for (const QString& parent : parents) {
        struct stat st {};
        // A real folder (not a link to one) on a RAM file system.
        if (::lstat(encodeNativePath(parent).c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !isRamFileSystem(parent))
            continue;
        try {
            m_ramFolder = makeLockedFolder(parent, m_ramLock);
            return true;
        } catch (const PlatformError&) {
            // Not writable or full: the next place, else the temporary folder.
        }
    }
    return false;
}

RunFolder::RunFolder(RunFolder&& other) noexcept
    : m_path(std::move(other.m_path)), m_lock(std::move(other.m_lock)),
      m_programFolder(std::move(other.m_programFolder)), m_programLock(std::move(other.m_programLock)),
      m_programProblem(std::move(other.m_programProblem)), m_ramFolder(std::move(other.m_ramFolder)),
      m_ramLock(std::move(other.m_ramLock))
{
    other.m_path.clear();
    other.m_programFolder.clear();
    other.m_programProblem.clear();
    other.m_ramFolder.clear();
}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept
{
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_lock = std::move(other.m_lock);
        m_programFolder = std::move(other.m_programFolder);
        m_programLock = std::move(other.m_programLock);
        m_programProblem = std::move(other.m_programProblem);
        m_ramFolder = std::move(other.m_ramFolder);
        m_ramLock = std::move(other.m_ramLock);
        other.m_path.clear();
        other.m_programFolder.clear();
        other.m_programProblem.clear();
        other.m_ramFolder.clear();
    }
    return *this;
}

RunFolder::~RunFolder()
{
    release();
}

void RunFolder::release()
{
    // Each folder goes while its lock is still held, the lock file last.
    if (!m_ramFolder.isEmpty()) {
        try {
            removePrivateFolder(m_ramFolder);
        } catch (const PlatformError&) {
        }
        m_ramFolder.clear();
    }
    m_ramLock.reset();
    if (!m_programFolder.isEmpty() && m_programFolder != m_path) {
        try {
            removePrivateFolder(m_programFolder);
        } catch (const PlatformError&) {
        }
    }
    m_programFolder.clear();
    m_programProblem.clear();
    m_programLock.reset();
    if (!m_path.isEmpty()) {
        try {
            removePrivateFolder(m_path);
        } catch (const PlatformError&) {
        }
        m_path.clear();
    }
    m_lock.reset();
}

namespace {
// Without a private folder there is nowhere to stage: the paths would name
// files at the root of the file system.
void requirePrivateFolder(const RunFolder& run)
{
    if (!run.isValid())
        throw PlatformError(QStringLiteral("There is no private folder for the listing run"),
                            PlatformError::PathNotFound);
}
} // namespace

void stageArchiverLibrary(EventPump& pump, ResourceStore& resources, const RunFolder& run)
{
    requirePrivateFolder(run);
    const QByteArray bytes = resources.load(CarriedFile::ArchiverLibrary);
    const QString path = run.archiverLibraryPath();
    if (!fs::exists(path))
        writeBytesToNewFile(pump, bytes, path, 0600);
    checkStaged(bytes, path);
}

void stageArchiverProgram(EventPump& pump, ResourceStore& resources, const RunFolder& run)
{
    requirePrivateFolder(run);
    if (!run.programFolderProblem().isEmpty())
        throw PlatformError(run.programFolderProblem(), PlatformError::PermissionDenied);
    const QByteArray bytes = resources.load(CarriedFile::ArchiverProgram);
    const QString path = run.archiverProgramPath();
    if (!fs::exists(path))
        writeBytesToNewFile(pump, bytes, path, 0700);
    checkStaged(bytes, path);
    // A program that may not run there would make every archive fail
    // without a word: say so once, here.
    if (::access(encodeNativePath(path).c_str(), X_OK) != 0)
        throw PlatformError(QStringLiteral("The staged archiver %1 cannot be run (%2).")
                                .arg(path, PlatformError::fromErrno(errno, QString()).description()),
                            PlatformError::PermissionDenied);
}

} // namespace corvane
