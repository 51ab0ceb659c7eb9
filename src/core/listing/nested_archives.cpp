/*
 * Looks inside the archives found in an extracted archive tree. It scans the tree breadth first
 * for files whose names end in a nested extension and queues each one as a job. An external
 * archiver runs on these jobs, one at a time or in batches, through ArchiverWait. Results are kept
 * by job id in m_extracted and are taken only in queue order by take(), which records the folder
 * in m_contents, reports problems and scans the new folder one level deeper. A compressed single
 * stream that holds one tar is unwrapped in its place, and limits on depth, archive count, bytes
 * and free space end the search with a reason.
 */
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
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace corvane {

// The extension list used when none is configured, all lowercase and without dots, in the form
// hasNestedExtension compares against.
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
    // Splits on any run of commas and whitespace, so " .ZIP, 7z  zip" gives the parts .ZIP, 7z and
    // zip.
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    for (QString part : parts) {
        if (part.startsWith(QLatin1Char('.')))
            part.remove(0, 1);
        part = part.toLower();
        // After one leading dot is stripped and the text is lowercased, only the first of any
        // duplicates is kept, so that example yields zip then 7z.
        if (!part.isEmpty() && !out.contains(part))
            out.append(part);
    }
    return out;
}

bool hasNestedExtension(const QString& fileName, const QStringList& extensions)
{
    for (const QString& ext : extensions) {
        // This is the index of the dot that must come just before the extension; for "a.zip" and
        // "zip" it is 1. Requiring it to be above zero rejects a bare ".zip" and the negative
        // values that short names give.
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
        // A row may carry bytes after a NUL, and only the part before it is the path. For
        // "a/b.zip\0x", end is 7, the last slash is at 1 and the name taken is "b.zip".
        const size_t end = std::min(row.find('\0'), row.size());
        const size_t slash = row.rfind('/', end == 0 ? 0 : end - 1);
        const size_t start = slash == std::string::npos ? 0 : slash + 1;
        // A row that ends in a slash, or is empty before its NUL, has no file name and is skipped.
        if (start >= end)
            continue;
        if (hasNestedExtension(decodeNativePath(row.substr(start, end - start)), extensions))
            return true;
    }
    return false;
}

bool isSingleCompressedStream(const QString& path)
{
    // Reads the head from disk and defers to the overload below.
    return isSingleCompressedStream(readArchiveHead(path));
}

bool isSingleCompressedStream(const ArchiveHead& head)
{
    switch (head.signature) {
    case ArchiveSignature::Gzip:
    case ArchiveSignature::Bzip2:
    case ArchiveSignature::Xz:
    case ArchiveSignature::Zstd:
        return true;
    default:
        break;
    }
    // Lzip has no ArchiveSignature case in the switch above, so its four magic bytes are checked
    // directly.
    if (head.bytes.startsWith("LZIP"))
        return true;
    // An lzma stream has no magic number: the archiver takes it by its name.
    return head.size > 0 && (head.fileName.endsWith(QLatin1String(".lzma"), Qt::CaseInsensitive) ||
                             head.fileName.endsWith(QLatin1String(".tlz"), Qt::CaseInsensitive));
}

namespace {

QString levelsText(int levels)
{
    return levels == 1 ? QStringLiteral("1 level") : QStringLiteral("%1 levels").arg(levels);
}

// The entries of a folder (links not followed), sorted by their bytes.
struct Found {
    std::string name;
    mode_t mode;
    // Zero when stat reports a negative size.
    uint64_t size;
};

// An unopenable folder gives an empty list, and an entry whose fstatat fails is left out. The byte
// order of names gives every scan the same order.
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
        // The stat is relative to the open directory with AT_SYMLINK_NOFOLLOW, so a link is
        // reported as a link and never as its target.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        out.push_back(Found{e->d_name, st.st_mode, st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0});
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const Found& x, const Found& y) { return x.name < y.name; });
    return out;
}

// The bytes the files below folder hold (links and folders count nothing).
uint64_t bytesBelow(const std::string& folder)
{
    // Recurses into subfolders; because entriesOf does not follow links, a link to a folder can
    // neither count a tree twice nor loop.
    uint64_t total = 0;
    for (const Found& e : entriesOf(folder)) {
        if (S_ISDIR(e.mode))
            total += bytesBelow(folder + '/' + e.name);
        else if (S_ISREG(e.mode))
            total += e.size;
    }
    return total;
}

// Whether two regular files hold the same bytes.
bool sameBytes(const QString& a, const QString& b)
{
    // If either file fails to open, the two count as different.
    UniqueFd fa(::open(encodeNativePath(a).c_str(), O_RDONLY | O_CLOEXEC));
    UniqueFd fb(::open(encodeNativePath(b).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fa.isValid() || !fb.isValid())
        return false;
    std::vector<char> ba(1 << 16), bb(1 << 16);
    for (;;) {
        // Reads a chunk of a, then reads exactly that many bytes of b, looping because read may
        // return fewer. If b ends early or fails, the files are different.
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
        // At the end of a, got is zero and the memcmp passes trivially. The files match only if b
        // is at its end too, so a longer b counts as different.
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
        // Blank lines, the ERRORS: heading and lines that only name the file say nothing either
        // way.
        if (line.isEmpty() || line == "ERRORS:" || line == pathBytes || line == "ERROR: " + pathBytes)
            continue;
        if (line == "Cannot open the file as archive" || line == "Is not archive" ||
            (line.startsWith("Open ERROR: Cannot open the file as [") && line.endsWith("] archive"))) {
            cannotOpen = true;
            continue;
        }
        // Any other line is some other complaint, so the file is not written off as a non-archive.
        return false;
    }
    // True only if at least one cannot-open line was seen; empty error text gives false.
    return cannotOpen;
}

int64_t regularSize(const QString& path)
{
    struct stat st {};
    // lstat is used, so a link, a folder or a missing path all give -1, which callers treat as not
    // a plain file.
    if (::lstat(encodeNativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

QString mebibytes(uint64_t bytes)
{
    // Whole mebibytes, rounded down: 1.5 MiB shows as 1.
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
    // archiverEnded handles the end of single extractions and batches alike.
    connect(&m_wait, &ArchiverWait::finished, this, &NestedExpansion::archiverEnded);
}

NestedExpansion::~NestedExpansion()
{
    // The queue is cleared and the stop flag set, and the wait is disconnected before it is
    // stopped, so that stopping cannot call archiverEnded on an object being destroyed.
    m_queue.clear();
    m_stopped = true;
    disconnect(&m_wait, nullptr, this, nullptr);
    m_wait.stop();
    // The private area is removed only if this object made it; a failure is swallowed because the
    // destructor must not throw.
    if (m_areaMade) {
        try {
            const QString area = m_runFolder + QLatin1Char('/') + m_areaName;
            if (fs::isFolder(area))
                removeFolder(area);
        } catch (const PlatformError&) {
        }
    }
}

QString NestedExpansion::nextFolderName()
{
    // Folders in the area are numbered from 1 upward, as "area/1", "area/2". The counter is never
    // reset, so names never collide within the object's life.
    return m_areaName + QLatin1Char('/') + QString::number(++m_folders);
}

bool NestedExpansion::start(const QString& tree, const QString& archivePath)
{
    // Each run starts from empty state; the job id and folder counters carry on, so ids and folder
    // names stay unique across runs.
    m_contents = NestedContents();
    m_problems.clear();
    m_queue.clear();
    m_extracted.clear();
    m_alone.clear();
    m_taken = 0;
    m_used = 0;
    m_stopped = false;
    // Returns false with nothing scheduled, and finished() is then never emitted.
    if (!m_options.enabled() || m_archiver.isEmpty())
        return false;
    // The listed archive acts as a level-0 job with an empty shown name. queueUnwrap is given an
    // empty key, which take() turns into the root folder.
    Job top;
    top.level = 0;
    top.source = archivePath;
    // A compressed tar: the tar's files stand in for the tar.
    if (!(isSingleCompressedStream(archivePath) && queueUnwrap(top, tree, QString())))
        scan(tree, QString(), 1, {archivePath});
    if (m_queue.empty())
        return false;
    try {
        // The private area is owner-only. If it cannot be made, the problem is recorded and the
        // queue emptied, yet start still returns true, so the caller gets finished() from next()
        // as usual.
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
    // next and archiverEnded check this flag; with no archiver running, next is scheduled so the
    // run still ends through stopLooking and finish.
    m_stopped = true;
    if (m_wait.isRunning())
        m_wait.stop();
    else if (m_running)
        QTimer::singleShot(0, this, &NestedExpansion::next);
}

void NestedExpansion::scan(const QString& tree, const QString& shownPrefix, int level,
                           const std::vector<QString>& lineage)
{
    // Past the depth asked for, the archives inside are named as not looked
    // into, so a deep chain ends with a reason rather than silently.
    const bool tooDeep = level > m_options.depth;
    // Breadth first, by name: the same archives meet the limits first in
    // every run.
    struct Folder {
        std::string path;
        QString inner;
    };
    std::vector<Folder> folders{{encodeNativePath(tree), QString()}};
    for (size_t i = 0; i < folders.size(); ++i) {
        // This is a copy rather than a reference, because push_back below may reallocate folders.
        const Folder folder = folders[i];
        for (const Found& e : entriesOf(folder.path)) {
            const QString name = decodeNativePath(e.name);
            if (S_ISDIR(e.mode)) {
                // Subfolders are appended and visited after everything at this depth; inner is the
                // path relative to tree, with a trailing slash.
                folders.push_back({folder.path + '/' + e.name, folder.inner + name + QLatin1Char('/')});
            } else if (S_ISREG(e.mode) && !name.startsWith(QLatin1Char('~')) &&
                       hasNestedExtension(name, m_options.extensions)) {
                if (tooDeep) {
                    m_problems.append(QStringLiteral("%1: not looked into: deeper than %2")
                                          .arg(shownPrefix + folder.inner + name, levelsText(m_options.depth)));
                    continue;
                }
                Job job;
                job.id = ++m_nextId;
                // Jobs go to the back of the queue. key starts equal to source, and take() records
                // the extracted folder under key.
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
    // The stream's extraction must hold exactly one entry, a regular file whose first 512 bytes
    // read as a tar header; anything else is scanned as an ordinary folder.
    const std::vector<Found> entries = entriesOf(encodeNativePath(folder));
    if (entries.size() != 1 || !S_ISREG(entries.front().mode))
        return false;
    const QString tar = folder + QLatin1Char('/') + decodeNativePath(entries.front().name);
    const ArchiveHead head = readArchiveHead(tar);
    if (head.bytes.size() < 512 || !isTarHeader(head.bytes.constData()))
        return false;
    Job job;
    job.id = ++m_nextId;
    job.source = tar;
    job.key = key;
    // For a stream shown as "a/b.tar.gz" holding b.tar, the tar is shown as "a/b.tar.gz/b.tar";
    // for the listed archive, just "b.tar".
    job.shown = stream.shown.isEmpty() ? decodeNativePath(entries.front().name)
                                       : stream.shown + QLatin1Char('/') + decodeNativePath(entries.front().name);
    // The tar keeps the stream's level: the stream itself is never scanned, so a compressed tar
    // counts as one level, not two.
    job.level = stream.level;
    job.unwrapping = true;
    job.lineage = stream.lineage;
    // The stream joins the lineage, so the tar is compared with it as well as with the stream's
    // ancestors.
    job.lineage.push_back(stream.source);
    // Pushed to the front so it is the very next job taken, ahead of anything queued earlier.
    m_queue.push_front(std::move(job));
    return true;
}

bool NestedExpansion::isCopyOfAncestor(const Job& job) const
{
    // A job whose source is not a regular file is never a copy.
    const int64_t size = regularSize(job.source);
    if (size < 0)
        return false;
    for (const QString& ancestor : job.lineage) {
        struct stat st {};
        // The size test comes first, so sameBytes reads both files only when their sizes agree;
        // stat here follows links for the ancestor.
        if (::stat(encodeNativePath(ancestor).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == size &&
            sameBytes(job.source, ancestor))
            return true;
    }
    return false;
}

void NestedExpansion::next()
{
    // The archive at the front is taken once it is extracted; the ones
    // after it may be extracted ahead, never taken ahead.
    while (!m_queue.empty() && !m_stopped && !m_wait.isRunning()) {
        const Job& front = m_queue.front();
        // A waiting result for the front job means its turn has come. take() may push new jobs to
        // either end of the queue, so the loop reads the front afresh each time.
        const auto done = m_extracted.find(front.id);
        if (done != m_extracted.end()) {
            // The job is copied out before pop_front, which would invalidate front.
            const Job job = std::move(m_queue.front());
            m_queue.pop_front();
            Extracted result = std::move(done.value());
            m_extracted.erase(done);
            take(job, std::move(result));
            continue;
        }
        // The archive count is checked before any new extraction, and reaching it ends the whole
        // search, not just this archive.
        if (m_taken >= m_options.archiveLimit) {
            m_problems.append(QStringLiteral("%1: not looked into: more than %2 archives inside")
                                  .arg(front.shown)
                                  .arg(m_options.archiveLimit));
            stopLooking();
            break;
        }
        if (isCopyOfAncestor(front)) {
            m_problems.append(
                QStringLiteral("%1: not looked into: a copy of an archive that holds it").arg(front.shown));
            m_queue.pop_front();
            continue;
        }
        // A batch is tried first when batching is on, and the front job is extracted alone if no
        // batch starts. Either way the loop leaves, and archiverEnded calls next again.
        if ((m_batching && startBatch()) || startExtraction())
            return;
        m_problems.append(
            QStringLiteral("%1: not looked into: the archiver could not be started").arg(m_queue.front().shown));
        m_queue.pop_front();
    }
    // While an archiver runs, the next call comes from archiverEnded.
    if (m_wait.isRunning())
        return;
    if (m_stopped)
        stopLooking();
    // finish() runs only once the queue is empty, whether it was worked through, cut short by a
    // limit or cleared by a stop.
    if (m_queue.empty())
        finish();
}

bool NestedExpansion::startExtraction()
{
    // m_runningNow is set before the archiver starts, because archiverEnded reads it for the
    // output folder and job id. Standard error goes to "<folder>.err" beside the folder.
    const Job& job = m_queue.front();
    m_runningNow = Running();
    m_runningNow.ids = {job.id};
    m_runningNow.sources = {job.source};
    m_runningNow.folderName = nextFolderName();
    const QString base = m_runFolder + QLatin1Char('/') + m_runningNow.folderName;
    return m_wait.start(m_archiver, archiverArguments(m_runningNow.folderName, job.source), m_runFolder,
                        ArchiverWait::Display(), 0, armGuard(), base + QStringLiteral(".err"));
}

FreeSpaceGuard* NestedExpansion::armGuard()
{
    // The guard is reset each time so its stop flag from an earlier run cannot carry over; with no
    // FreeSpace, null is passed and nothing is guarded.
    m_guard = FreeSpaceGuard();
    if (!m_freeSpace)
        return nullptr;
    m_guard.freeSpace = m_freeSpace;
    m_guard.path = m_runFolder;
    // The archiver is stopped well before the archives inside pass their
    // limit together; what each one took is counted exactly when it is
    // taken.
    try {
        // If the read throws, the guard is still returned, with the floor left as reset above.
        const SpaceReading r = m_freeSpace->read(m_runFolder);
        const uint64_t left = m_options.byteLimit > m_used ? m_options.byteLimit - m_used : 0;
        // Room is twice the byte budget still left plus 64 MiB, saturating for huge budgets. With
        // a 1024 MiB limit and 256 MiB used, left is 768 MiB and room is 1600 MiB, so 10000 MiB
        // free gives a floor of 8400 MiB.
        const uint64_t room = left > (UINT64_MAX >> 2) ? UINT64_MAX : left * 2 + (uint64_t(64) << 20);
        m_guard.floorBytes = r.freeBytes > room ? r.freeBytes - room : 0;
    } catch (const PlatformError&) {
    }
    return &m_guard;
}

bool NestedExpansion::startBatch()
{
    // The archives from the front on that may share one archiver: not yet
    // extracted, small, each with a folder name of its own that the
    // archiver's naming is sure to give.
    Running batch;
    batch.batch = true;
    QSet<QString> names;
    uint64_t bytes = 0;
    // Stops at the first job that cannot join, so a batch is always consecutive jobs from the
    // front. With a limit of 10 and 8 taken, at most two join. A front job already in m_alone gets
    // an empty batch and is extracted alone.
    for (const Job& job : m_queue) {
        if (static_cast<int>(batch.ids.size()) >= MostArchivesInBatch ||
            m_taken + static_cast<int>(batch.ids.size()) >= m_options.archiveLimit || m_extracted.contains(job.id) ||
            m_alone.contains(job.id))
            break;
        const QString name = batchFolderFor(job.source);
        const int64_t size = regularSize(job.source);
        // Each member needs its own folder name from batchFolderFor, must be a regular file within
        // the per-archive and total byte limits, and must not copy an ancestor.
        if (name.isEmpty() || size < 0 || static_cast<uint64_t>(size) > LargestBatchedArchive || names.contains(name) ||
            bytes + static_cast<uint64_t>(size) > MostBytesInBatch || isCopyOfAncestor(job))
            break;
        names.insert(name);
        bytes += static_cast<uint64_t>(size);
        batch.ids.push_back(job.id);
        batch.sources.push_back(job.source);
        batch.folderNames.push_back(name);
    }
    // A batch of one gains nothing; next falls back to startExtraction.
    if (batch.ids.size() < 2)
        return false;
    batch.folderName = nextFolderName();
    const QString base = m_runFolder + QLatin1Char('/') + batch.folderName;
    try {
        // The sources go to "<folder>.list" for the archiver, and no list means no batch.
        fs::writeNewFile(base + QStringLiteral(".list"),
                         batchListText(QStringList(batch.sources.begin(), batch.sources.end())), 0600);
    } catch (const PlatformError&) {
        return false;
    }
    m_runningNow = std::move(batch);
    FreeSpaceGuard* guard = armGuard();
    if (m_wait.start(m_archiver, batchArchiverArguments(m_runningNow.folderName, base + QStringLiteral(".list")),
                     m_runFolder, ArchiverWait::Display(), 0, guard, base + QStringLiteral(".err"),
                     base + QStringLiteral(".out")))
        return true;
    // startExtraction then replaces m_runningNow.
    removeFileQuietly(base + QStringLiteral(".list"));
    return false;
}

void NestedExpansion::archiverEnded()
{
    // The output files are read and deleted before anything else, so none are left whatever
    // happens next; a failed read leaves the text empty.
    const QString base = m_runFolder + QLatin1Char('/') + m_runningNow.folderName;
    QByteArray errorText;
    QByteArray output;
    try {
        errorText = fs::readFile(base + QStringLiteral(".err"));
    } catch (const PlatformError&) {
    }
    try {
        if (m_runningNow.batch)
            output = fs::readFile(base + QStringLiteral(".out"));
    } catch (const PlatformError&) {
    }
    for (const char* suffix : {".err", ".out", ".list"})
        removeFileQuietly(base + QLatin1String(suffix));
    // After a stop, the output folder is removed unread and next winds the run down.
    if (m_stopped) {
        removeFolderQuietly(base);
        next();
        return;
    }
    if (m_runningNow.batch) {
        batchEnded(output, errorText);
    } else {
        Extracted result;
        result.folder = base;
        result.folderName = m_runningNow.folderName;
        // The result waits in m_extracted until its job reaches the front, carrying the exit code,
        // the error text and the guard's stop flag to take().
        result.exitCode = m_wait.exitCode();
        result.errorText = errorText;
        result.stoppedForSpace = m_guard.stopped;
        m_extracted.insert(m_runningNow.ids.front(), std::move(result));
    }
    next();
}

void NestedExpansion::batchEnded(const QByteArray& output, const QByteArray& errors)
{
    const Running& batch = m_runningNow;
    const QString folder = m_runFolder + QLatin1Char('/') + batch.folderName;
    const QStringList paths(batch.sources.begin(), batch.sources.end());
    // As for the listed archives' batches: trusted only where the output
    // shows an archive went cleanly and its folder is the one expected;
    // anything on standard error, a stop, or a stranger in the folder
    // trusts none. The others are extracted alone when their turn comes.
    std::vector<BatchVerdict> verdicts = batchVerdicts(output, paths);
    // Trust starts only with empty standard error, no guard stop and one verdict per source.
    bool trusted = errors.isEmpty() && !m_guard.stopped && verdicts.size() == batch.ids.size();
    // present collects the expected member folders actually found.
    QSet<QString> present;
    try {
        if (fs::isFolder(folder)) {
            const QSet<QString> expected(batch.folderNames.begin(), batch.folderNames.end());
            for (const fs::Entry& entry : fs::listFolder(folder)) {
                if (entry.kind == fs::Entry::Folder && expected.contains(entry.name))
                    present.insert(entry.name);
                else
                    trusted = false;
            }
        }
    } catch (const PlatformError&) {
        trusted = false;
    }
    for (size_t i = 0; i < batch.ids.size(); ++i) {
        const QString memberName = batch.folderName + QLatin1Char('/') + batch.folderNames[i];
        const QString member = m_runFolder + QLatin1Char('/') + memberName;
        const bool there = present.contains(batch.folderNames[i]);
        Extracted result;
        result.folder = member;
        result.folderName = memberName;
        // A member counts only when the output and the folder agree: extracted and present, or not
        // an archive and absent.
        if (trusted && verdicts[i] == BatchVerdict::Extracted && there) {
            m_extracted.insert(batch.ids[i], std::move(result));
        } else if (trusted && verdicts[i] == BatchVerdict::NotAnArchive && !there) {
            result.notAnArchive = true;
            m_extracted.insert(batch.ids[i], std::move(result));
        } else {
            // Extracted again on its own when its turn comes.
            removeFolderQuietly(member);
            m_alone.insert(batch.ids[i]);
        }
    }
    // The batch folder stays only while it holds a kept member's folder, since those results point
    // inside it.
    const bool anyKept = std::any_of(batch.ids.begin(), batch.ids.end(), [this](int id) {
        return m_extracted.contains(id) && !m_extracted.value(id).notAnArchive;
    });
    if (!trusted || !anyKept)
        removeFolderQuietly(folder);
}

void NestedExpansion::take(const Job& job, Extracted result)
{
    const QString& folder = result.folder;
    // Bytes are measured on disk after extraction, so the budget check uses what the archiver
    // actually wrote.
    const uint64_t bytes = bytesBelow(encodeNativePath(folder));
    if (result.stoppedForSpace || reportsFullDisk(result.errorText) || m_used + bytes > m_options.byteLimit) {
        // A bomb, or a disk that fills: nothing more is looked into.
        removeFolderQuietly(folder);
        // A guard stop counts as a full disk only if the free space it saw fell to its reserve;
        // other guard stops and plain overspending are reported as the byte limit.
        const bool diskFull = result.stoppedForSpace && m_guard.freeBytesSeen <= m_guard.reserveBytes;
        m_problems.append(diskFull ? QStringLiteral("%1: not looked into: %2").arg(job.shown, fullDiskReason(m_guard))
                                   : QStringLiteral("%1: not looked into: the archives inside would take more "
                                                    "than %2 MiB")
                                         .arg(job.shown, mebibytes(m_options.byteLimit)));
        stopLooking();
        return;
    }
    // These are counted before the not-an-archive test, so such a file still uses up one archive
    // of the limit.
    m_used += bytes;
    ++m_taken;
    // Apart from a batch verdict, a file is written off only when the archiver gave the
    // not-an-archive exit code, wrote nothing and said nothing else on standard error.
    if (result.notAnArchive ||
        (result.exitCode == NotAnArchiveExitCode && bytes == 0 && saysNotAnArchive(result.errorText, job.source))) {
        // Not an archive after all: just a file.
        removeFolderQuietly(folder);
        return;
    }
    if (result.exitCode != 0) {
        // Whatever was extracted is kept despite the failure, and entries picked out of the error
        // text by undecryptedEntries get placeholders.
        makeEntryPlaceholders(folder, undecryptedEntries(result.errorText));
        // The archiver's words name the file by its path in the private
        // area, which a control character in a name splits over lines where
        // no rewriting finds it: such a file's reason is its exit code's.
        const bool plainPath = std::none_of(job.source.begin(), job.source.end(),
                                            [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
        QString reason = plainPath
                             ? archiverReason(result.errorText, job.source, {folder, result.folderName, m_runFolder})
                             : QString();
        // Falls back to the exit code's meaning when the text gave no reason or was not searched.
        if (reason.isEmpty())
            reason = exitCodeMeaning(result.exitCode);
        m_problems.append(QStringLiteral("%1: %2").arg(job.shown, reason));
    }
    // The listed archive's own tar, with its empty key, becomes the root folder. Everything else
    // is recorded under its job's key, and for a nested unwrapped tar that is the stream's source
    // path.
    if (job.unwrapping && job.key.isEmpty())
        m_contents.rootFolder = folder;
    else
        m_contents.folderOf.insert(job.key, folder);

    // A nested compressed stream holding one tar is not scanned; its folder stays recorded and its
    // tar is queued at the front.
    if (!job.unwrapping && isSingleCompressedStream(job.source) && queueUnwrap(job, folder, job.key))
        return; // its tar is looked into next, in its place
    std::vector<QString> lineage = job.lineage;
    lineage.push_back(job.source);
    // A tar looked into in its compressed stream's place shows its files
    // under the stream's path (the listed archive's own: none).
    QString shownPrefix = job.shown + QLatin1Char('/');
    // For an unwrapped tar shown as "a/b.tar.gz/b.tar", the prefix is "a/b.tar.gz/". For the
    // listed archive's tar, shown as "b.tar", lastIndexOf gives -1 and the prefix is empty.
    if (job.unwrapping)
        shownPrefix = job.shown.left(job.shown.lastIndexOf(QLatin1Char('/')) + 1);
    // Archives found here go to the back of the queue one level deeper, with this job's source
    // added to their lineage.
    scan(folder, shownPrefix, job.level + 1, lineage);
}

void NestedExpansion::stopLooking()
{
    // What was extracted ahead and will not be taken goes now.
    for (const Extracted& result : std::as_const(m_extracted))
        removeFolderQuietly(result.folder);
    // Clearing both leaves next nothing to do, so it falls through to finish; folders of results
    // already taken stay, since m_contents points into them.
    m_extracted.clear();
    m_queue.clear();
}

void NestedExpansion::finish()
{
    stopLooking();
    // finish can be reached more than once in a run, and the running flag makes finished() emit
    // once per start.
    if (!m_running)
        return;
    m_running = false;
    emit finished();
}

} // namespace corvane
