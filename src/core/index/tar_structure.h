#pragma once

#include "platform/mapped_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane {

// A tar's own headers read block by block, beside libarchive's reading of
// them: the number of entries (files, folders and links; not the headers
// that carry a long name) when every header passes the checks in
// tar_structure.cpp (each one a way in which the archiver's extraction could
// make something other than what libarchive reads); nothing otherwise, and
// the archive is then extracted.
std::optional<size_t> plainTarEntryCount(const MappedFile& tar);
// The same over a tar's bytes in memory (a compressed tar's, decompressed).
std::optional<size_t> plainTarEntryCount(const char* data, uint64_t size);

} // namespace corvane
