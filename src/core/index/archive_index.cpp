#include "core/index/archive_index.h"

#include "core/index/compressed_tar_index.h"
#include "core/index/index_reader.h"

namespace corvane {

namespace {

// The tree of the reader that bids highest, when it reads in the program
// itself; else the reader that needs the archiver, or nothing.
std::optional<IndexTree> readInProcess(const QString& archivePath, const std::atomic<bool>* abandoned,
                                       const IndexReader** needsArchiver)
{
    IndexRequest request;
    request.archivePath = archivePath;
    request.abandoned = abandoned;
    request.head = readArchiveHead(archivePath);
    const IndexReader* reader = IndexReaders::standard().choose(request.head);
    if (reader == nullptr)
        return std::nullopt;
    if (!reader->archiverArguments(archivePath).isEmpty()) {
        *needsArchiver = reader;
        return std::nullopt;
    }
    return reader->read(request);
}

} // namespace

IndexReadResult readArchiveIndexRows(const QString& archivePath, const std::string& rowPrefix,
                                     const std::atomic<bool>* abandoned, StreamReading streams)
{
    IndexReadResult result;
    if (streams == StreamReading::TarInside) {
        const ArchiveHead head = readArchiveHead(archivePath);
        if (isReadableTarStream(head.signature)) {
            if (const std::optional<IndexTree> tree = readCompressedTarIndex(archivePath, head.signature, abandoned))
                result.rows = tree->nativeRows(rowPrefix);
            return result;
        }
    }
    // The archive is closed before the rows are made: its entries and the
    // rows are never in memory at once.
    if (const std::optional<IndexTree> tree = readInProcess(archivePath, abandoned, &result.needsArchiverListing))
        result.rows = tree->nativeRows(rowPrefix);
    return result;
}

std::optional<QStringList> readArchiveIndex(const QString& archivePath)
{
    const IndexReader* needsArchiver = nullptr;
    if (const std::optional<IndexTree> tree = readInProcess(archivePath, nullptr, &needsArchiver))
        return tree->rows();
    return std::nullopt;
}

} // namespace corvane
