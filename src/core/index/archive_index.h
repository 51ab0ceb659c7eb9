#pragma once

#include <QStringList>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class IndexReader;

// What reading an archive's index in the program itself came to: its whole
// rows, or the reader that needs the archiver's listing of it first, or
// neither (the archive is then extracted).
struct IndexReadResult {
    // Whole rows (the row prefix, then the inner path) as the file-name
    // bytes they stand for (see native_path.h), each with its entry's
    // details attached (entry_details.h): the form a listing run stores.
    std::optional<std::vector<std::string>> rows;
    const IndexReader* needsArchiverListing = nullptr;
};

// How a single compressed stream is read: as the archiver lists it (one
// file inside), or, in a run that looks inside archives, as the tar it holds
// (compressed_tar_index.h).
enum class StreamReading { AsListed, TarInside };

// Chooses the reader that bids highest for the archive and, when it reads
// in the program itself, reads the rows (on any thread). When `abandoned`
// is given and becomes true, it stops soon and gives nothing. With
// TarInside, a gzip, bzip2, xz or zstd stream gives its tar's rows or
// nothing (it is then extracted).
IndexReadResult readArchiveIndexRows(const QString& archivePath, const std::string& rowPrefix,
                                     const std::atomic<bool>* abandoned = nullptr,
                                     StreamReading streams = StreamReading::AsListed);

// The inner paths the archive's own index gives when a reader in the program
// itself gives them, exactly as the extract-and-walk lists them; nothing
// when no such reader trusts the index.
std::optional<QStringList> readArchiveIndex(const QString& archivePath);

// Settles what every read needs once per process (the time zone); called by
// the first read, and to be called on the main thread before reads run on
// other threads.
void prepareIndexReading();

} // namespace corvane
