#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace corvane {

// A regular file mapped read-only into memory for as long as the object
// lives. Reading a page past the file's end (a file cut short meanwhile)
// would raise SIGBUS, so only files the caller does not expect to change
// under it are mapped: archives being listed.
class MappedFile {
public:
    // Maps the regular file at path (links followed); isValid() is false
    // when it cannot be opened or mapped, or is not a regular file. An
    // empty file is valid with size 0.
    explicit MappedFile(const QString& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool isValid() const { return m_valid; }
    const char* data() const { return m_data; }
    uint64_t size() const { return m_size; }

    // Whether [offset, offset + length) lies inside the file.
    bool holds(uint64_t offset, uint64_t length) const { return offset <= m_size && length <= m_size - offset; }

private:
    const char* m_data = nullptr;
    uint64_t m_size = 0;
    bool m_valid = false;
};

} // namespace corvane
