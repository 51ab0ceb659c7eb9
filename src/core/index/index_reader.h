#pragma once

#include "core/index/archive_signature.h"
#include "core/index/index_tree.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// What a reader is given to read one archive's index.
struct IndexRequest {
    // The archive, as an absolute path.
    QString archivePath;
    // Its first bytes, size and name (readArchiveHead), as the bid saw them.
    ArchiveHead head;
    // When given and it becomes true, the read stops soon and gives nothing.
    const std::atomic<bool>* abandoned = nullptr;
    // For a reader that has the archiver list the archive: what the archiver
    // printed on its standard output, and the code it ended with.
    QByteArray archiverOutput;
    int archiverExitCode = -1;
};

// One way of reading an archive's own index in place of extracting it. A
// reader gives the archive's tree only where it is exactly what the
// archiver's extraction would make, proven by checks of everything that
// could make the two differ; at the first thing it has not positively
// understood it gives nothing, and the archive is extracted.
class IndexReader {
public:
    virtual ~IndexReader() = default;

    // A short name for logs and tests ("libarchive", "archiver listing").
    virtual const char* name() const = 0;

    // How sure the reader is that the archive is one it reads, from its
    // first bytes, size and name: 0 for not at all, higher for surer. The
    // highest bid takes the archive.
    virtual int bid(const ArchiveHead& head) const = 0;

    // The archiver's arguments that make the output this reader reads, for
    // a reader that needs the archiver; empty for one that reads the
    // archive itself (on any thread).
    virtual QStringList archiverArguments(const QString& archivePath) const
    {
        (void)archivePath;
        return {};
    }

    // The archive's tree, or nothing when it cannot be trusted.
    virtual std::optional<IndexTree> read(const IndexRequest& request) const = 0;
};

// The readers the listing run asks, in the order they were added.
class IndexReaders {
public:
    void add(std::unique_ptr<IndexReader> reader) { m_readers.push_back(std::move(reader)); }

    // The reader with the highest bid above 0 (the first added among equal
    // bids), or none.
    const IndexReader* choose(const ArchiveHead& head) const;

    // Every reader Corvane has (see index_readers.cpp).
    static const IndexReaders& standard();

private:
    std::vector<std::unique_ptr<IndexReader>> m_readers;
};

} // namespace corvane
