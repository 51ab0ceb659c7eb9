#pragma once

#include <QString>

#include <cstdint>

namespace corvane {

// Free and total bytes of the file system that holds a path.
struct SpaceReading {
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
};

class FreeSpace {
public:
    virtual ~FreeSpace() = default;
    // Throws PlatformError when the path's file system cannot be read.
    virtual SpaceReading read(const QString& path) = 0;
};

} // namespace corvane
