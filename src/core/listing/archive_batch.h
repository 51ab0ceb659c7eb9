#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace corvane {

// One archiver process can extract many archives, each into a folder of its
// own (the archiver names it after the archive), which saves a process start
// per archive. A batch is trusted only where its output proves an archive
// went cleanly; every other archive of it is extracted again on its own, so
// rows, reasons and outcomes are those of a run of one archive at a time.

// The batch's output folder inside the slot's folder.
inline const QString BatchFolderName = QStringLiteral("tempBatch");

// Archives larger than this are extracted on their own: the process start
// is nothing beside their data.
constexpr uint64_t LargestBatchedArchive = uint64_t(32) << 20;
// A batch stops growing at this many archives or bytes.
constexpr int MostArchivesInBatch = 64;
constexpr uint64_t MostBytesInBatch = uint64_t(128) << 20;
// The first batches are small, so the first rows come at once.
constexpr int FirstBatchSize = 4;

// The folder the archiver extracts an archive of a batch into, as it names
// it ("*" in the output folder becomes the archive's file name without its
// last extension, or the whole name and "~" when it has no extension), or
// "" when the path is one a batch must not take: its extension is not
// plain, the name the archiver would make is not certain, or the path holds characters the archiver's list file or
// wildcard rules could read otherwise (wildcards, switch and list marks,
// anything outside printable ASCII, "." or ".." parts, doubled slashes).
QString batchFolderFor(const QString& absoluteArchivePath);

// The arguments that have the archiver extract the archives named in
// listFile (one absolute path a line) into outputFolder/<name>, with its
// error messages on standard output in their place among the rest: as for
// one archive, "x", "-y", "-p" and "-spd", then "-bsp0" (no progress),
// "-bse1" (errors in order with the rest), "-scsUTF-8" (the list file's
// encoding), "-o" joined to the output folder and "/*", "-an" (no archive
// name on the command line) and "-ai@" joined to the list file.
QStringList batchArchiverArguments(const QString& outputFolder, const QString& listFile);

// The list file's text for these archive paths.
QByteArray batchListText(const QStringList& absoluteArchivePaths);

// What the archiver's output shows of one archive of a batch.
enum class BatchVerdict {
    // Anything else: the archive is extracted again on its own.
    Unsure,
    // A section of its own that holds nothing but the archive's properties
    // and "Everything is Ok".
    Extracted,
    // A section of its own that holds nothing but the two lines the
    // archiver writes for a file it cannot open as an archive at all.
    NotAnArchive,
};

// The verdict on each archive of a batch. An output that names an archive
// not in the batch, or one twice, trusts none of them.
std::vector<BatchVerdict> batchVerdicts(const QByteArray& output, const QStringList& absoluteArchivePaths);

// The arguments that have the archiver list the archives named in listFile
// as it lists one for an index run ("l -slt -y -p -sccUTF-8 -spd"), with its
// error messages on standard output in their place ("-bse1"), then
// "-scsUTF-8", "-an" and "-ai@" joined to the list file.
QStringList batchListingArguments(const QString& listFile);

// Each archive's own part of a batch listing: from its "Listing archive: "
// line up to the next archive's, as the archiver lists that archive alone
// after its banner; empty for an archive with no part. An output that names
// an archive not in the batch or one twice, or that tells of an error or a
// warning before the first archive, gives no part at all. A part is only
// what the output shows: whether it can be trusted is the listing reader's
// to prove, as for an archive listed alone.
std::vector<QByteArray> batchListingParts(const QByteArray& output, const QStringList& absoluteArchivePaths);

// What the archiver, given this one file to extract, writes on standard
// error when it cannot open it as an archive (and then exits with
// NotAnArchiveExitCode): a batch's NotAnArchive verdict stands for it.
QByteArray notAnArchiveReport(const QString& absoluteArchivePath);
constexpr int NotAnArchiveExitCode = 2;

} // namespace corvane
