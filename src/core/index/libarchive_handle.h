#pragma once

#include <archive.h>

#include <memory>

namespace corvane {

// A libarchive reader, freed with it.
struct ArchiveReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveReadFree>;

} // namespace corvane
