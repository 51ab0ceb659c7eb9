#include "core/listing/run_folder.h"

#include "platform/event_pump.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/resource_store.h"
#include "platform/unique_fd.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

const char* const LockName = "/lock";

// The lock is held for the life of the run; the system drops it when the
// process ends in any way, which is what tells a stale folder from a live one.
UniqueFd takeLock(const QString& folder)
{
    const std::string path = encodeNativePath(folder) + LockName;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid())
        throw PlatformError::fromErrno(errno, decodeNativePath(path));
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        throw PlatformError::fromErrno(errno, decodeNativePath(path));
    return fd;
}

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

bool hasLock(const QString& folder)
{
    struct stat st {};
    const std::string path = encodeNativePath(folder) + LockName;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isStale(const QString& folder)
{
    const std::string path = encodeNativePath(folder) + LockName;
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) {
        // No lock file: either a run that is just being set up, or one that
        // died before taking its lock. Only an old one counts as stale.
        struct stat st {};
        if (::lstat(encodeNativePath(folder).c_str(), &st) != 0)
            return false;
        return ::time(nullptr) - st.st_mtime > 60;
    }
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

void checkStaged(const QByteArray& carried, const QString& path)
{
    if (fs::readFile(path) != carried) {
        throw PlatformError(
            QStringLiteral("The staged file %1 does not match the archiver carried by the program").arg(path));
    }
}

} // namespace

int RunFolder::removeStale(const QString& temporaryFolder)
{
    int removed = 0;
    std::vector<fs::Entry> entries;
    try {
        entries = fs::listFolder(temporaryFolder);
    } catch (const PlatformError&) {
        return 0;
    }
    for (const fs::Entry& e : entries) {
        if (e.kind != fs::Entry::Folder || !isRunFolderName(e.name))
            continue;
        const QString folder = temporaryFolder + QLatin1Char('/') + e.name;
        try {
            if (fs::ownerOf(folder) != ::geteuid() || !isStale(folder))
                continue;
            if (hasLock(folder)) {
                fs::removeTree(folder);
            } else if (::rmdir(encodeNativePath(folder).c_str()) != 0) {
                // A run that died before taking its lock left an empty
                // folder; anything else under such a name is not ours.
                continue;
            }
            ++removed;
        } catch (const PlatformError&) {
            // Someone else's or half gone: leave it.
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
    removeStale(temporaryFolder);
    std::string templ = encodeNativePath(temporaryFolder) + "/" + Prefix + "XXXXXX";
    if (!::mkdtemp(templ.data()))
        throw PlatformError::fromErrno(errno, decodeNativePath(templ));
    RunFolder run;
    run.m_path = decodeNativePath(templ);
    ::chmod(templ.c_str(), 0700);
    try {
        run.m_lock = takeLock(run.m_path);
    } catch (...) {
        run.release();
        throw;
    }
    return run;
}

RunFolder::RunFolder(RunFolder&& other) noexcept : m_path(std::move(other.m_path)), m_lock(std::move(other.m_lock))
{
    other.m_path.clear();
}

RunFolder& RunFolder::operator=(RunFolder&& other) noexcept
{
    if (this != &other) {
        release();
        m_path = std::move(other.m_path);
        m_lock = std::move(other.m_lock);
        other.m_path.clear();
    }
    return *this;
}

RunFolder::~RunFolder()
{
    release();
}

void RunFolder::release()
{
    if (!m_path.isEmpty()) {
        try {
            fs::removeTree(m_path);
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
    const QByteArray bytes = resources.load(101, QStringLiteral("CUSTOM"));
    const QString path = run.archiverLibraryPath();
    if (!fileIsPresent(path))
        writeBytesToNewFile(pump, bytes, path, 0600);
    checkStaged(bytes, path);
}

void stageArchiverProgram(EventPump& pump, ResourceStore& resources, const RunFolder& run)
{
    requirePrivateFolder(run);
    const QByteArray bytes = resources.load(102, QStringLiteral("CUSTOM"));
    const QString path = run.archiverProgramPath();
    if (!fileIsPresent(path))
        writeBytesToNewFile(pump, bytes, path, 0700);
    checkStaged(bytes, path);
}

} // namespace corvane
