/*
 * Maps a regular file read-only and privately. The descriptor closes when the constructor returns,
 * since the mapping outlives it. Any failure leaves the object invalid with size 0, and the
 * destructor unmaps only when a mapping was made.
 */
#include "platform/mapped_file.h"

#include "platform/native_path.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace corvane {

MappedFile::MappedFile(const QString& path)
{
    const UniqueFd fd(::open(encodeNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return;
    m_size = static_cast<uint64_t>(st.st_size);
    // mmap rejects a zero length, so an empty file is valid with no mapping and m_data stays null.
    if (m_size == 0) {
        m_valid = true;
        return;
    }
    void* at = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (at == MAP_FAILED) {
        m_size = 0;
        return;
    }
    m_data = static_cast<const char*>(at);
    m_valid = true;
}

MappedFile::~MappedFile()
{
    if (m_data != nullptr)
        ::munmap(const_cast<char*>(m_data), m_size);
}

} // namespace corvane
