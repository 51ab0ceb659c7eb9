#pragma once

#include "platform/mapped_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The names of a zip's central directory, in their order, as one buffer of
// bytes (a million names are too many for a string each).
struct ZipDirectoryNames {
    std::string bytes;
    std::vector<uint64_t> ends; // where each name ends in bytes

    size_t size() const { return ends.size(); }
    std::string_view name(size_t i) const
    {
        const uint64_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(start, ends[i] - start);
    }
};

// A zip's own structure read byte by byte, beside libarchive's reading of
// it: the names of its central directory, in their order, when every entry
// passes the checks in zip_structure.cpp (each one a way in which the
// archiver's extraction could make something other than what the names
// say); nothing otherwise, and the archive is then extracted.
std::optional<ZipDirectoryNames> plainZipDirectoryNames(const MappedFile& zip);

} // namespace corvane
