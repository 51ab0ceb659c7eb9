#include "core/listing/entry_extraction.h"

#include "core/listing/archiver_command.h"
#include "core/listing/archiver_messages.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QStringList>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace corvane {

namespace {

// The file the archiver's standard error goes to, beside the scratch folder.
const QString ErrorFileName = QStringLiteral("errors.txt");

// The real path of an existing path, links resolved; empty when it has none.
QString realPathOf(const QString& path)
{
    char resolved[PATH_MAX];
    if (::realpath(encodeNativePath(path).c_str(), resolved) == nullptr)
        return QString();
    return decodeNativePath(resolved, std::strlen(resolved));
}

// A path that stays inside the folder it is joined to: no empty, "." or
// ".." part, no leading "/" (the archiver never writes such a name).
bool isPlainInnerPath(const QString& innerPath)
{
    for (const QString& part : innerPath.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

const QString NotAnInnerPath = QStringLiteral("its name is not a path inside the archive");

} // namespace

QString extractedFileIn(const QString& folder, const QString& innerPath, QString& reason)
{
    if (!isPlainInnerPath(innerPath)) {
        reason = NotAnInnerPath;
        return QString();
    }
    const QStringList parts = innerPath.split(QLatin1Char('/'));
    // Part by part, never following a link: every part but the last a real
    // folder, the last a regular file.
    QString path = folder;
    for (int i = 0; i < parts.size(); ++i) {
        path += QLatin1Char('/') + parts[i];
        struct stat st {};
        if (::lstat(encodeNativePath(path).c_str(), &st) != 0) {
            reason = QStringLiteral("the archive did not give it");
            return QString();
        }
        if (S_ISLNK(st.st_mode)) {
            reason = QStringLiteral("it is a link, not a file");
            return QString();
        }
        const bool last = i + 1 == parts.size();
        if (!last && !S_ISDIR(st.st_mode)) {
            reason = QStringLiteral("the archive did not give it");
            return QString();
        }
        if (last && !S_ISREG(st.st_mode)) {
            reason = QStringLiteral("it is not a file");
            return QString();
        }
    }
    // And it still lies inside the folder once every name is resolved.
    const QString realFolder = realPathOf(folder);
    const QString realFile = realPathOf(path);
    if (realFolder.isEmpty() || !realFile.startsWith(realFolder + QLatin1Char('/'))) {
        reason = QStringLiteral("it is not inside the folder it was extracted to");
        return QString();
    }
    reason.clear();
    return path;
}

EntryExtraction::EntryExtraction(ProcessLauncher& processes, ResourceStore& resources, EventPump& pump,
                                 FreeSpace* freeSpace, QObject* parent)
    : QObject(parent), m_processes(processes), m_resources(resources), m_pump(pump), m_wait(processes)
{
    m_space.freeSpace = freeSpace;
    connect(&m_wait, &ArchiverWait::finished, this, &EntryExtraction::archiverEnded);
}

EntryExtraction::~EntryExtraction()
{
    release();
}

void EntryExtraction::release()
{
    m_wait.stop();
    m_folder.release();
    m_folder = RunFolder();
}

bool EntryExtraction::fail(const QString& reason)
{
    m_reason = reason;
    release();
    return false;
}

bool EntryExtraction::start(const QString& archive, const QString& innerPath)
{
    m_archive = archive;
    m_innerPath = innerPath;
    m_filePath.clear();
    m_reason.clear();
    if (m_wait.isRunning())
        return fail(QStringLiteral("it is being extracted already"));
    if (archive.isEmpty() || innerPath.isEmpty())
        return fail(QStringLiteral("the archive that holds it is not known"));
    if (!isPlainInnerPath(innerPath))
        return fail(NotAnInnerPath);
    try {
        m_folder = RunFolder::create(fs::temporaryFolder());
        fs::makeFolder(m_folder.scratchFolder(), 0700);
        stageArchiverLibrary(m_pump, m_resources, m_folder);
        stageArchiverProgram(m_pump, m_resources, m_folder);
    } catch (const PlatformError& e) {
        return fail(e.description());
    }
    m_space.path = m_space.freeSpace ? m_folder.path() : QString();
    m_space.stopped = false;
    // As a listing extracts: the archiver starts in the private folder and
    // is given the scratch folder by its relative name (a "*" in a full path
    // would be replaced by 7-Zip), the archive and then the one name.
    QStringList arguments = archiverArguments(ScratchFolderName, absoluteArchivePath(archive));
    arguments << innerPath;
    if (!m_wait.start(m_folder.archiverProgramPath(), arguments, m_folder.path(), ArchiverWait::Display(), 0,
                      m_space.path.isEmpty() ? nullptr : &m_space, m_folder.path() + QLatin1Char('/') + ErrorFileName))
        return fail(QStringLiteral("the archiver could not be started"));
    return true;
}

void EntryExtraction::archiverEnded(int32_t exitCode)
{
    if (!m_folder.isValid())
        return; // released meanwhile
    const QString scratch = m_folder.scratchFolder();
    if (m_space.stopped) {
        fail(QStringLiteral("the disk is almost full"));
    } else if (exitCode != 0) {
        QByteArray errorText;
        try {
            errorText = fs::readFile(m_folder.path() + QLatin1Char('/') + ErrorFileName);
        } catch (const PlatformError&) {
        }
        QString reason = archiverReason(errorText, absoluteArchivePath(m_archive), {scratch, ScratchFolderName});
        fail(reason.isEmpty() ? exitCodeMeaning(exitCode) : reason);
    } else {
        m_filePath = extractedFileIn(scratch, m_innerPath, m_reason);
        if (m_filePath.isEmpty())
            release();
    }
    emit finished();
}

} // namespace corvane
