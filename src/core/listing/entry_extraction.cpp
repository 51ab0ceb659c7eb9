#include "core/listing/entry_extraction.h"

#include "core/index/archive_signature.h"
#include "core/listing/archiver_command.h"
#include "core/listing/archiver_messages.h"
#include "core/listing/nested_archives.h"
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
const QString NotStarted = QStringLiteral("the archiver could not be started");

// The first count parts of an inner path, and the parts after them.
QString firstParts(const QString& innerPath, int count)
{
    return innerPath.section(QLatin1Char('/'), 0, count - 1);
}

QString partsAfter(const QString& innerPath, int count)
{
    return innerPath.section(QLatin1Char('/'), count);
}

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
    m_outputs.clear();
    m_levelArchive = absoluteArchivePath(archive);
    m_levelShown.clear();
    beginLevel(innerPath);
    // The listed archive's stream is judged only when the entry does not
    // come out whole: a plain row of a compressed file is its one file.
    m_streamTried = false;
    if (!run(Step::Entry, innerPath))
        return fail(NotStarted);
    return true;
}

void EntryExtraction::beginLevel(const QString& rest)
{
    m_rest = rest;
    m_splits = splitsOf(rest);
    m_levelReason.clear();
    m_archiverFailed = false;
}

std::vector<int> EntryExtraction::splitsOf(const QString& innerPath) const
{
    std::vector<int> splits;
    if (m_extensions.isEmpty())
        return splits;
    const QStringList parts = innerPath.split(QLatin1Char('/'));
    // As the nested listing chooses the files it looks into (a name that
    // begins with "~" never gives a row).
    for (int i = 0; i + 1 < parts.size(); ++i) {
        if (!parts[i].startsWith(QLatin1Char('~')) && hasNestedExtension(parts[i], m_extensions))
            splits.push_back(i + 1);
    }
    return splits;
}

QString EntryExtraction::outputPath(const QString& name) const
{
    return m_folder.path() + QLatin1Char('/') + name;
}

QString EntryExtraction::levelReason(const QString& reason) const
{
    return m_levelShown.isEmpty() ? reason : QStringLiteral("%1: %2").arg(m_levelShown, reason);
}

bool EntryExtraction::run(Step step, const QString& name)
{
    m_step = step;
    m_asked = name;
    // As a listing extracts: the archiver starts in the private folder and
    // is given its output folder by its relative name (a "*" in a full path
    // would be replaced by 7-Zip), the archive and then the one name. The
    // first run goes to the scratch folder, each further one to a folder of
    // its own beside it.
    const int n = static_cast<int>(m_outputs.size()) + 1;
    m_output = n == 1 ? ScratchFolderName : ScratchFolderName + QString::number(n);
    m_errorFile = n == 1 ? ErrorFileName : QStringLiteral("errors%1.txt").arg(n);
    m_outputs << m_output;
    m_space.stopped = false;
    QStringList arguments = archiverArguments(m_output, m_levelArchive);
    if (!name.isEmpty())
        arguments << name;
    return m_wait.start(m_folder.archiverProgramPath(), arguments, m_folder.path(), ArchiverWait::Display(), 0,
                        m_space.path.isEmpty() ? nullptr : &m_space, outputPath(m_errorFile));
}

void EntryExtraction::enterLevel(const QString& archive, const QString& shown, const QString& rest)
{
    m_levelArchive = archive;
    m_levelShown = shown;
    beginLevel(rest);
    // Inside, a compressed stream is always looked into as the nested
    // listing does: its tar's files stand in its place.
    m_streamTried = true;
    const bool started =
        isSingleCompressedStream(outputPath(archive)) ? run(Step::Stream, QString()) : run(Step::Entry, rest);
    if (!started)
        finishWith(NotStarted);
}

void EntryExtraction::tryNext()
{
    if (!m_streamTried && !m_extensions.isEmpty() && isSingleCompressedStream(m_levelArchive)) {
        m_streamTried = true;
        if (!run(Step::Stream, QString()))
            finishWith(NotStarted);
        return;
    }
    if (!m_splits.empty()) {
        const int count = m_splits.front();
        m_splits.erase(m_splits.begin());
        if (!run(Step::Part, firstParts(m_rest, count)))
            finishWith(NotStarted);
        return;
    }
    finishWith(m_levelReason);
}

bool EntryExtraction::descendInto(const QString& output, const QString& part, const QString& rest)
{
    QString why;
    const QString path = extractedFileIn(output, part, why);
    if (path.isEmpty())
        return false; // a folder named like an archive, or nothing
    enterLevel(path.mid(m_folder.path().size() + 1),
               m_levelShown.isEmpty() ? part : m_levelShown + QLatin1Char('/') + part, rest);
    return true;
}

void EntryExtraction::streamExtracted(const QString& output)
{
    // As the nested listing takes a compressed tar: the stream's one file,
    // when it is a tar, is the archive the rest is taken from.
    std::vector<fs::Entry> entries;
    try {
        entries = fs::listFolder(output);
    } catch (const PlatformError&) {
    }
    if (entries.size() == 1 && entries.front().kind == fs::Entry::File) {
        QString why;
        const QString tar = extractedFileIn(output, entries.front().name, why);
        const ArchiveHead head = tar.isEmpty() ? ArchiveHead() : readArchiveHead(tar);
        if (head.bytes.size() >= 512 && isTarHeader(head.bytes.constData())) {
            m_levelArchive = tar.mid(m_folder.path().size() + 1);
            beginLevel(m_rest);
            if (!run(Step::Entry, m_rest))
                finishWith(NotStarted);
            return;
        }
    }
    // Any other stream: its file is where the listing shows it, and may be
    // an archive looked into in its turn.
    QString why;
    const QString path = extractedFileIn(output, m_rest, why);
    if (!path.isEmpty()) {
        found(path);
        return;
    }
    for (const int count : splitsOf(m_rest)) {
        if (descendInto(output, firstParts(m_rest, count), partsAfter(m_rest, count)))
            return;
    }
    finishWith(levelReason(why));
}

void EntryExtraction::found(const QString& path)
{
    m_filePath = path;
    // The levels above the entry are of no more use.
    for (const QString& output : std::as_const(m_outputs)) {
        if (output != m_output)
            removeFolderQuietly(outputPath(output));
    }
    emit finished();
}

void EntryExtraction::finishWith(const QString& reason)
{
    fail(reason);
    emit finished();
}

void EntryExtraction::archiverEnded(int32_t exitCode)
{
    if (!m_folder.isValid())
        return; // released meanwhile
    const QString output = outputPath(m_output);
    if (m_space.stopped) {
        finishWith(QStringLiteral("the disk is almost full"));
        return;
    }
    if (exitCode != 0) {
        QByteArray errorText;
        try {
            errorText = fs::readFile(outputPath(m_errorFile));
        } catch (const PlatformError&) {
        }
        const QString reason = archiverReason(errorText, m_levelArchive, {output, m_output});
        const QString said = levelReason(reason.isEmpty() ? exitCodeMeaning(exitCode) : reason);
        // What the archiver said of the level's first run stays the reason
        // (a plain row's reason is the one it always was); a later run's
        // words only where the archiver had said nothing before.
        if (!m_archiverFailed) {
            m_levelReason = said;
            m_archiverFailed = true;
        }
        if (m_step == Step::Stream)
            finishWith(m_levelReason);
        else
            tryNext();
        return;
    }
    QString why;
    switch (m_step) {
    case Step::Entry: {
        const QString path = extractedFileIn(output, m_asked, why);
        if (!path.isEmpty()) {
            found(path);
            return;
        }
        m_levelReason = levelReason(why);
        tryNext();
        return;
    }
    case Step::Part:
        if (!descendInto(output, m_asked, partsAfter(m_rest, static_cast<int>(m_asked.count(QLatin1Char('/'))) + 1)))
            tryNext();
        return;
    case Step::Stream:
        streamExtracted(output);
        return;
    }
}

} // namespace corvane
