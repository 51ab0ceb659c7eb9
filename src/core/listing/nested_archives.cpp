#include "core/listing/nested_archives.h"

#include "core/index/archive_signature.h"
#include "core/listing/archive_batch.h"
#include "core/listing/archiver_command.h"
#include "core/listing/archiver_messages.h"
#include "core/listing/run_messages.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/free_space.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/unique_fd.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvane {

QStringList defaultNestedExtensions()
{
    return {QStringLiteral("zip"), QStringLiteral("7z"),   QStringLiteral("rar"),  QStringLiteral("tar"),
            QStringLiteral("tgz"), QStringLiteral("tbz2"), QStringLiteral("txz"),  QStringLiteral("tzst"),
            QStringLiteral("gz"),  QStringLiteral("bz2"),  QStringLiteral("xz"),   QStringLiteral("zst"),
            QStringLiteral("cab"), QStringLiteral("iso"),  QStringLiteral("cpio"), QStringLiteral("rpm"),
            QStringLiteral("deb"), QStringLiteral("ar"),   QStringLiteral("jar"),  QStringLiteral("war"),
            QStringLiteral("whl"), QStringLiteral("apk")};
}

QStringList parseNestedExtensions(const QString& text)
{
    QStringList out;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    for (QString part : parts) {
        if (part.startsWith(QLatin1Char('.')))
            part.remove(0, 1);
        part = part.toLower();
        if (!part.isEmpty() && !out.contains(part))
            out.append(part);
    }
    return out;
}

bool hasNestedExtension(const QString& fileName, const QStringList& extensions)
{
    for (const QString& ext : extensions) {
        const qsizetype at = fileName.size() - ext.size() - 1;
        if (at > 0 && fileName.at(at) == QLatin1Char('.') &&
            QStringView(fileName).mid(at + 1).compare(ext, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool rowsHoldNestedArchive(const std::vector<std::string>& rows, const QStringList& extensions)
{
    for (const std::string& row : rows) {
        const size_t end = std::min(row.find('\0'), row.size());
        const size_t slash = row.rfind('/', end == 0 ? 0 : end - 1);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (start >= end)
            continue;
        if (hasNestedExtension(decodeNativePath(row.substr(start, end - start)), extensions))
            return true;
    }
    return false;
}

bool isSingleCompressedStream(const QString& path)
{
    const ArchiveHead head = readArchiveHead(path);
    switch (head.signature) {
    case ArchiveSignature::Gzip:
    case ArchiveSignature::Bzip2:
    case ArchiveSignature::Xz:
    case ArchiveSignature::Zstd:
        return true;
    default:
        break;
    }
    if (head.bytes.startsWith("LZIP"))
        return true;
    // An lzma stream has no magic number: the archiver takes it by its name.
    return head.size > 0 && (head.fileName.endsWith(QLatin1String(".lzma"), Qt::CaseInsensitive) ||
                             head.fileName.endsWith(QLatin1String(".tlz"), Qt::CaseInsensitive));
}

namespace {

// The entries of a folder (links not followed), sorted by their bytes.
struct Found {
    std::string name;
    mode_t mode;
};

std::vector<Found> entriesOf(const std::string& folder)
{
    std::vector<Found> out;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return out;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        out.push_back(Found{e->d_name, st.st_mode});
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    return out;
}

// The bytes the files below folder hold (links and folders count nothing).
uint64_t bytesBelow(const std::string& folder)
{
    uint64_t total = 0;
    std::vector<std::string> todo{folder};
    while (!todo.empty()) {
        const std::string at = std::move(todo.back());
        todo.pop_back();
        DIR* dir = ::opendir(at.c_str());
        if (dir == nullptr)
            continue;
        while (const dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode))
                todo.push_back(at + '/' + e->d_name);
            else if (S_ISREG(st.st_mode) && st.st_size > 0)
                total += static_cast<uint64_t>(st.st_size);
        }
        ::closedir(dir);
    }
    return total;
}

// Whether two regular files hold the same bytes.
bool sameBytes(const QString& a, const QString& b)
{
    UniqueFd fa(::open(encodeNativePath(a).c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd fb(::open(encodeNativePath(b).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fa.isValid() || !fb.isValid())
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        const ssize_t na = ::read(fa.get(), ba.data(), ba.size());
        if (na < 0)
            return false;
        size_t got = 0;
        while (got < static_cast<size_t>(na)) {
            const ssize_t nb = ::read(fb.get(), bb.data() + got, static_cast<size_t>(na) - got);
            if (nb <= 0)
                return false;
            got += static_cast<size_t>(nb);
        }
        if (std::memcmp(ba.data(), bb.data(), got) != 0)
            return false;
        if (na == 0) {
            char extra = 0;
            return ::read(fb.get(), &extra, 1) == 0;
        }
    }
}

// Whether all the archiver said is that it could not open the file as an
// archive (of any kind, or of the kind its name suggests).
bool saysNotAnArchive(const QByteArray& errorText, const QString& path)
{
    const QByteArray pathBytes = encodeNativePath(path).c_str();
    bool cannotOpen = false;
    for (QByteArray line : errorText.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line == "ERRORS:" || line == pathBytes || line == "ERROR: " + pathBytes)
            continue;
        if (line == "Cannot open the file as archive" || line == "Is not archive" ||
            (line.startsWith("Open ERROR: Cannot open the file as [") && line.endsWith("] archive"))) {
            cannotOpen = true;
            continue;
        }
        return false;
    }
    return cannotOpen;
}

int64_t regularSize(const QString& path)
{
    struct stat st {};
    if (::lstat(encodeNativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

QString mebibytes(uint64_t bytes)
{
    return QString::number(bytes >> 20);
}

} // namespace

NestedExpansion::NestedExpansion(ProcessLauncher& processes, FreeSpace* freeSpace, QString archiver, QString runFolder,
                                 QString areaName, NestedOptions options, int pollMs, QObject* parent)
    : QObject(parent), m_processes(processes), m_freeSpace(freeSpace), m_archiver(std::move(archiver)),
      m_runFolder(std::move(runFolder)), m_areaName(std::move(areaName)), m_options(std::move(options)),
      m_wait(processes)
{
    m_wait.setPollInterval(pollMs);
    connect(&m_wait, &ArchiverWait::finished, this, &NestedExpansion::jobEnded);
}

NestedExpansion::~NestedExpansion()
{
    m_queue.clear();
    m_stopped = true;
    disconnect(&m_wait, nullptr, this, nullptr);
    m_wait.stop();
    if (m_areaMade) {
        try {
            const QString area = m_runFolder + QLatin1Char('/') + m_areaName;
            if (fs::isFolder(area))
                removeFolder(area);
        } catch (const PlatformError&) {
        }
    }
}

QString NestedExpansion::jobFolderName(int number) const
{
    return m_areaName + QLatin1Char('/') + QString::number(number);
}

bool NestedExpansion::start(const QString& tree, const QString& archivePath)
{
    m_contents = NestedContents();
    m_problems.clear();
    m_queue.clear();
    m_started = 0;
    m_used = 0;
    m_stopped = false;
    if (!m_options.enabled() || m_archiver.isEmpty())
        return false;
    Job top;
    top.key.clear();
    top.level = 0;
    top.source = archivePath;
    // A compressed tar: the tar's files stand in for the tar.
    if (!(isSingleCompressedStream(archivePath) && queueUnwrap(top, tree, QString())))
        scan(tree, QString(), 1, {archivePath});
    if (m_queue.empty())
        return false;
    try {
        fs::makeFolder(m_runFolder + QLatin1Char('/') + m_areaName, 0700);
        m_areaMade = true;
    } catch (const PlatformError& e) {
        m_problems.append(QStringLiteral("the archives inside were not looked into: %1").arg(e.description()));
        m_queue.clear();
    }
    m_running = true;
    // Never finished() before the caller has seen start() return.
    QTimer::singleShot(0, this, &NestedExpansion::next);
    return true;
}

void NestedExpansion::stop()
{
    m_stopped = true;
    m_queue.clear();
    if (m_wait.isRunning())
        m_wait.stop();
}

void NestedExpansion::scan(const QString& tree, const QString& shownPrefix, int level,
                           const std::vector<QString>& lineage)
{
    if (level > m_options.depth)
        return;
    // Breadth first, by name, as the walk goes: the same archives meet the
    // limits first in every run.
    struct Folder {
        std::string path;
        QString inner;
    };
    std::vector<Folder> folders{{encodeNativePath(tree), QString()}};
    for (size_t i = 0; i < folders.size(); ++i) {
        const Folder folder = folders[i];
        for (const Found& e : entriesOf(folder.path)) {
            const QString name = decodeNativePath(e.name);
            if (S_ISDIR(e.mode)) {
                folders.push_back({folder.path + '/' + e.name, folder.inner + name + QLatin1Char('/')});
            } else if (S_ISREG(e.mode) && !name.startsWith(QLatin1Char('~')) &&
                       hasNestedExtension(name, m_options.extensions)) {
                Job job;
                job.source = tree + QLatin1Char('/') + folder.inner + name;
                job.key = job.source;
                job.shown = shownPrefix + folder.inner + name;
                job.level = level;
                job.lineage = lineage;
                m_queue.push_back(std::move(job));
            }
        }
    }
}

bool NestedExpansion::queueUnwrap(const Job& stream, const QString& folder, const QString& key)
{
    const std::vector<Found> entries = entriesOf(encodeNativePath(folder));
    if (entries.size() != 1 || !S_ISREG(entries.front().mode))
        return false;
    const QString tar = folder + QLatin1Char('/') + decodeNativePath(entries.front().name);
    const ArchiveHead head = readArchiveHead(tar);
    if (head.bytes.size() < 512 || !isTarHeader(head.bytes.constData()))
        return false;
    Job job;
    job.source = tar;
    job.key = key;
    job.shown = stream.shown.isEmpty() ? decodeNativePath(entries.front().name)
                                       : stream.shown + QLatin1Char('/') + decodeNativePath(entries.front().name);
    job.level = stream.level;
    job.unwrapping = true;
    job.lineage = stream.lineage;
    job.lineage.push_back(stream.source);
    m_queue.push_front(std::move(job));
    return true;
}

bool NestedExpansion::isCopyOfAncestor(const Job& job) const
{
    const int64_t size = regularSize(job.source);
    if (size < 0)
        return false;
    for (const QString& ancestor : job.lineage) {
        struct stat st {};
        if (::stat(encodeNativePath(ancestor).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size &&
            sameBytes(job.source, ancestor))
            return true;
    }
    return false;
}

void NestedExpansion::next()
{
    while (!m_queue.empty() && !m_stopped) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        if (m_started >= m_options.archiveLimit) {
            m_problems.append(QStringLiteral("%1: not looked into: more than %2 archives inside")
                                  .arg(job.shown)
                                  .arg(m_options.archiveLimit));
            m_queue.clear();
            break;
        }
        if (isCopyOfAncestor(job)) {
            m_problems.append(QStringLiteral("%1: not looked into: a copy of an archive that holds it").arg(job.shown));
            continue;
        }
        ++m_started;
        const QString folderName = jobFolderName(m_started);
        FreeSpaceGuard* guard = nullptr;
        m_guard = FreeSpaceGuard();
        if (m_freeSpace) {
            m_guard.freeSpace = m_freeSpace;
            m_guard.path = m_runFolder;
            // The archiver is stopped well before the archives inside pass
            // their limit together; what each one took is counted exactly
            // when it has ended.
            try {
                const SpaceReading r = m_freeSpace->read(m_runFolder);
                const uint64_t left = m_options.byteLimit > m_used ? m_options.byteLimit - m_used : 0;
                const uint64_t room = left > (UINT64_MAX >> 2) ? UINT64_MAX : left * 2 + (uint64_t(64) << 20);
                m_guard.floorBytes = r.freeBytes > room ? r.freeBytes - room : 0;
            } catch (const PlatformError&) {
            }
            guard = &m_guard;
        }
        const QString errorFile = m_runFolder + QLatin1Char('/') + folderName + QStringLiteral(".err");
        m_current = std::move(job);
        if (m_wait.start(m_archiver, archiverArguments(folderName, m_current.source), m_runFolder,
                         ArchiverWait::Display(), 0, guard, errorFile))
            return;
        m_problems.append(
            QStringLiteral("%1: not looked into: the archiver could not be started").arg(m_current.shown));
    }
    finish();
}

void NestedExpansion::finish()
{
    m_queue.clear();
    if (!m_running)
        return;
    m_running = false;
    emit finished();
}

void NestedExpansion::jobEnded()
{
    const QString folderName = jobFolderName(m_started);
    const QString folder = m_runFolder + QLatin1Char('/') + folderName;
    const QString errorFile = folder + QStringLiteral(".err");
    QByteArray errorText;
    try {
        errorText = fs::readFile(errorFile);
        fs::removeFile(errorFile);
    } catch (const PlatformError&) {
    }
    const auto dropFolder = [&] {
        try {
            if (fs::isFolder(folder))
                removeFolder(folder);
        } catch (const PlatformError&) {
        }
    };
    if (m_stopped) {
        dropFolder();
        finish();
        return;
    }
    const Job job = std::move(m_current);
    const int32_t exitCode = m_wait.exitCode();
    const uint64_t bytes = bytesBelow(encodeNativePath(folder));
    if (m_guard.stopped || reportsFullDisk(errorText) || m_used + bytes > m_options.byteLimit) {
        // A bomb, or a disk that fills: nothing more is looked into.
        dropFolder();
        const bool diskFull = m_guard.stopped && m_guard.freeBytesSeen < m_guard.reserveBytes + 1;
        m_problems.append(diskFull ? QStringLiteral("%1: not looked into: %2").arg(job.shown, fullDiskReason(m_guard))
                                   : QStringLiteral("%1: not looked into: the archives inside would take more "
                                                    "than %2 MiB")
                                         .arg(job.shown, mebibytes(m_options.byteLimit)));
        m_queue.clear();
        next();
        return;
    }
    m_used += bytes;
    if (exitCode == NotAnArchiveExitCode && bytes == 0 && saysNotAnArchive(errorText, job.source)) {
        // Not an archive after all: just a file.
        dropFolder();
        next();
        return;
    }
    if (exitCode != 0) {
        makeEntryPlaceholders(folder, undecryptedEntries(errorText));
        QString reason = archiverReason(errorText, job.source, {folder, folderName, m_runFolder});
        if (reason.isEmpty())
            reason = exitCodeMeaning(exitCode);
        m_problems.append(QStringLiteral("%1: %2").arg(job.shown, reason));
    }
    if (job.unwrapping && job.key.isEmpty())
        m_contents.rootFolder = folder;
    else
        m_contents.folderOf.insert(job.key, folder);

    std::vector<QString> lineage = job.lineage;
    lineage.push_back(job.source);
    Job asStream = job;
    asStream.lineage = job.lineage;
    if (!job.unwrapping && isSingleCompressedStream(job.source) && queueUnwrap(asStream, folder, job.key)) {
        // Its tar is looked into next, in its place.
    } else {
        // A tar looked into in its compressed stream's place shows its
        // files under the stream's path (the listed archive's own: none).
        QString shownPrefix = job.shown + QLatin1Char('/');
        if (job.unwrapping)
            shownPrefix = job.shown.left(job.shown.lastIndexOf(QLatin1Char('/')) + 1);
        scan(folder, shownPrefix, job.level + 1, lineage);
    }
    next();
}

} // namespace corvane
