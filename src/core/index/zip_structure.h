#pragma once

#include "platform/mapped_file.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// A zip's own structure read byte by byte, beside libarchive's reading of
// it: the names of its central directory, in their order, when every entry
// passes the checks in zip_structure.cpp (each one a way in which the
// archiver's extraction could make something other than what the names
// say); nothing otherwise, and the archive is then extracted.
std::optional<std::vector<std::string>> plainZipDirectoryNames(const MappedFile& zip);

} // namespace corvane
