#pragma once

#include "core/index/index_reader.h"

namespace corvane {

// Reads zip, 7z and tar archives in the program itself, with libarchive,
// beside a byte-by-byte check of each format's own structure (see
// libarchive_index_reader.cpp).
class LibarchiveIndexReader : public IndexReader {
public:
    const char* name() const override { return "libarchive"; }
    int bid(const ArchiveHead& head) const override;
    std::optional<IndexTree> read(const IndexRequest& request) const override;
};

// The tree of a tar whose bytes are in memory (a compressed tar's, once
// decompressed), under the same checks as a tar file's; nothing when they
// do not all hold.
std::optional<IndexTree> readTarIndexInMemory(const char* data, size_t size,
                                              const std::atomic<bool>* abandoned = nullptr);

} // namespace corvane
