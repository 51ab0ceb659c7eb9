#pragma once

#include "core/listing/archiver_wait.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace corvane {

class FreeSpace;
class ProcessLauncher;

// zip 7z rar tar tgz tbz2 txz tzst gz bz2 xz zst cab iso cpio rpm deb ar
// jar war whl apk.
QStringList defaultNestedExtensions();

// Which archives inside an archive a run looks into, and how far.
struct NestedOptions {
    static constexpr int DefaultDepth = 3;
    static constexpr int MostDepth = 16;
    static constexpr uint64_t DefaultByteLimit = uint64_t(2) << 30;
    static constexpr int DefaultArchiveLimit = 10000;

    // How many levels of archives inside an archive are looked into; 0:
    // none (a compressed tar is then listed as the archiver sees it, one
    // tar file inside).
    int depth = 0;
    // A file inside an archive is looked into when its name ends in "." and
    // one of these (lower case, compared without regard to case).
    QStringList extensions = defaultNestedExtensions();
    // What all the archives inside one listed archive may expand to
    // together, and how many of them are looked into.
    uint64_t byteLimit = DefaultByteLimit;
    int archiveLimit = DefaultArchiveLimit;

    bool enabled() const { return depth > 0; }
};

// "zip, .7z TAR" → {"zip", "7z", "tar"}: lower case, separated by commas or
// blanks, a leading dot dropped, nothing empty or twice.
QStringList parseNestedExtensions(const QString& text);

// Whether a file name ends in "." and one of extensions (any case).
bool hasNestedExtension(const QString& fileName, const QStringList& extensions);

// Whether any of the rows (bytes, each ending at its first NUL) names a
// file whose last name has one of extensions.
bool rowsHoldNestedArchive(const std::vector<std::string>& rows, const QStringList& extensions);

// Whether the file is one compressed stream (gzip, bzip2, xz, zstd, lzip,
// or lzma by its name): the archiver extracts it into the one file it
// holds, which for a compressed tar is the tar.
bool isSingleCompressedStream(const QString& path);
struct ArchiveHead;
bool isSingleCompressedStream(const ArchiveHead& head); // the same, from a head already read

// What the walk of an archive's extracted tree looks into: for each file
// that was looked into (its path as the walk forms it: the tree's folder,
// "/", the inner path), the folder holding its contents.
struct NestedContents {
    QHash<QString, QString> folderOf;
    // For a compressed tar: the folder of the tar's contents, walked in
    // place of the extracted tree (which holds only the tar). Empty
    // otherwise.
    QString rootFolder;
};

// Looks into the archives inside one extracted archive: each file whose
// name has one of the extensions is extracted by the archiver into a folder
// of its own in a private area of the run folder, and so on into what came
// out, to the depth asked for. It advances on the archiver's end, one
// archive at a time, and tells finished() when all is done.
//
// Safe as the extraction of the archive itself: only regular files are
// looked into (a link never is), every archiver extracts inside the area
// under the free-space guard, and the archives inside one archive expand
// to at most byteLimit bytes together and number at most archiveLimit; an
// archive that holds a copy of one it is inside (a quine) is not looked
// into. Each archive that fails, and each past the depth, says so in
// problems(), by its path inside the listed archive; one the archiver
// cannot open as an archive is just a file.
class NestedExpansion : public QObject {
    Q_OBJECT
public:
    // The archiver starts in runFolder and extracts into runFolder/areaName
    // (made here, removed with everything in it when this goes).
    NestedExpansion(ProcessLauncher& processes, FreeSpace* freeSpace, QString archiver, QString runFolder,
                    QString areaName, NestedOptions options, int pollMs, QObject* parent = nullptr);
    ~NestedExpansion() override;

    // Have one archiver extract several archives inside at once where that
    // is sure to give what extracting each alone gives (before start()).
    void setBatching(bool on) { m_batching = on; }

    // Looks into the archive at archivePath (absolute), extracted into
    // tree. False when there is nothing inside to look into: finished()
    // does not follow, contents() is empty.
    bool start(const QString& tree, const QString& archivePath);
    // Ends the archiver at once and looks into nothing more; finished()
    // follows.
    void stop();
    bool isRunning() const { return m_running; }

    const NestedContents& contents() const { return m_contents; }
    // "inner/path.zip: reason", one per archive inside that failed or was
    // not looked into for a limit.
    const QStringList& problems() const { return m_problems; }

signals:
    void finished();

private:
    // A file inside, about to be looked into.
    struct Job {
        int id = 0;
        QString source; // its path on disk
        QString key;    // its path as the walk forms it (empty: the listed archive's own tar)
        QString shown;  // its path inside the listed archive ("a.zip/b/c.zip")
        int level = 1;
        // The tar inside a compressed stream, looked into in the stream's
        // place.
        bool unwrapping = false;
        // The files it is inside, from the listed archive down.
        std::vector<QString> lineage;
    };
    // What the archiver made of a job, taken when the job reaches the front
    // of the queue: the queue keeps the order in which one archive at a
    // time would be taken, whatever was extracted ahead (in a batch).
    struct Extracted {
        QString folder;
        QString folderName; // relative to the run folder
        int32_t exitCode = 0;
        QByteArray errorText;
        bool stoppedForSpace = false;
        bool notAnArchive = false; // a batch's output showed it cannot be opened
    };
    // The archives one archiver extracts now.
    struct Running {
        std::vector<int> ids;
        std::vector<QString> sources;
        std::vector<QString> folderNames; // batch: each one's folder inside the batch folder
        QString folderName;               // the output folder, relative to the run folder
        bool batch = false;
    };

    void scan(const QString& tree, const QString& shownPrefix, int level, const std::vector<QString>& lineage);
    bool queueUnwrap(const Job& stream, const QString& folder, const QString& key);
    void next();
    bool startExtraction();
    bool startBatch();
    FreeSpaceGuard* armGuard();
    void archiverEnded();
    void batchEnded(const QByteArray& output, const QByteArray& errors);
    void take(const Job& job, Extracted result);
    void stopLooking();
    void finish();
    bool isCopyOfAncestor(const Job& job) const;
    QString nextFolderName();

    ProcessLauncher& m_processes;
    FreeSpace* m_freeSpace;
    QString m_archiver;
    QString m_runFolder;
    QString m_areaName;
    NestedOptions m_options;
    bool m_batching = false;
    ArchiverWait m_wait;
    FreeSpaceGuard m_guard;

    std::deque<Job> m_queue;
    QHash<int, Extracted> m_extracted;
    // Archives a batch did not prove: each goes alone.
    QSet<int> m_alone;
    Running m_runningNow;
    int m_nextId = 0;
    int m_folders = 0;
    int m_taken = 0;
    uint64_t m_used = 0;
    bool m_running = false;
    bool m_stopped = false;
    bool m_areaMade = false;
    NestedContents m_contents;
    QStringList m_problems;
};

} // namespace corvane
