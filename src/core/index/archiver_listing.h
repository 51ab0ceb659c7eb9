#pragma once
#include "core/index/index_reader.h"

#include <QByteArray>
#include <QStringList>
#include <optional>
namespace corvane {

// The archiver's own listing of an archive ("7z l -slt") read in place of
// extracting it, for the formats libarchive's reader leaves to extraction:
// single-stream files (gzip, bzip2, xz, zstd; one row, the name the archiver
// gives the stream), ar archives (.a, .deb; a .deb whose one "data.tar.*"
// member is a single stream gives that stream's row alone, as the archiver
// extracts it) and cpio archives. See archiver_listing.cpp for the rules.

// The arguments that have the archiver list one archive, as one vector:
// "l" (list), "-slt" (every property of every entry, one per line), "-y",
// "-p" (an empty password: it never asks), "-sccUTF-8" (names written as
// UTF-8), "-spd" (the path is a name, not a wildcard), "--" and the archive
// path (absolute, as the extraction gets it).
QStringList archiverListingArguments(const QString& archivePath);

// The rows the extraction of archivePath would give (its inner paths, in the
// walk's order), read from what the archiver printed on its standard output
// when run with archiverListingArguments(archivePath) and the code it ended
// with; nothing when the listing cannot be trusted to give exactly those
// rows (the caller then extracts). Pure: it reads nothing but its arguments.
std::optional<QStringList> rowsFromArchiverListing(const QByteArray& standardOutput, int exitCode,
                                                   const QString& archivePath);

// Reads single-stream files, ar and cpio archives from the archiver's own
// listing (see above): the run has the archiver list the archive with
// archiverArguments, then reads what it printed.
class ArchiverListingReader : public IndexReader {
public:
    const char* name() const override { return "archiver listing"; }
    int bid(const ArchiveHead& head) const override;
    QStringList archiverArguments(const QString& archivePath) const override;
    std::optional<IndexTree> read(const IndexRequest& request) const override;
};

} // namespace corvane
