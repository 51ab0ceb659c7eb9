#pragma once

#include <QString>

#include <cstdint>

namespace corvane {

// Free and total bytes, and free and total file entries (inodes), of the
// file system that holds a path. A file system that does not count its
// entries reports 0 for both.
struct SpaceReading {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    uint64_t freeInodes = 0;
    uint64_t totalInodes = 0;
};

class FreeSpace {
public:
    virtual ~FreeSpace() = default;
    // Throws PlatformError when the path's file system cannot be read.
    virtual SpaceReading read(const QString& path) = 0;
};

} // namespace corvane
