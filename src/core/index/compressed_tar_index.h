#pragma once

#include "core/index/archive_signature.h"
#include "core/index/index_tree.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace corvane {

// A compressed tar read in the program, for a run that looks inside
// archives: one gzip, bzip2, xz or zstd stream is decompressed in memory (at
// most MostTarBytes) and the tar inside is read as a tar file is, under the
// same checks. Its tree is then what the archiver makes of the stream's one
// file, the tar, when that is extracted in turn.

// Whether the file's first bytes are one of the four streams taken.
bool isReadableTarStream(ArchiveSignature signature);

// Whether the stream's first decompressed block is a tar header: a cheap
// look that tells a compressed tar from a compressed file of another kind.
bool compressedStreamHoldsTar(const QString& path, ArchiveSignature signature);

// The tar's tree, or nothing: a stream libarchive reads with any error or
// with any filter other than its own single one (a .gz inside a .gz), one
// the file's end does not close (bytes after it, or several gzip members),
// one that decompresses to more than MostTarBytes, or a tar the checks do
// not trust.
std::optional<IndexTree> readCompressedTarIndex(const QString& path, ArchiveSignature signature,
                                                const std::atomic<bool>* abandoned = nullptr);

constexpr uint64_t MostTarBytes = uint64_t(64) << 20;

} // namespace corvane
