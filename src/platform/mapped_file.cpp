#include "platform/mapped_file.h"

#include "platform/native_path.h"
#include "platform/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

MappedFile::MappedFile(const QString& path)
{
    const UniqueFd fd(::open(encodeNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return;
    m_size = static_cast<uint64_t>(st.st_size);
    if (m_size == 0) {
        m_valid = true;
        return;
    }
    if (m_size <= ReadWholeBytes) {
        m_bytes.reset(new char[m_size]);
        uint64_t got = 0;
        while (got < m_size) {
            const ssize_t n = ::pread(fd.get(), m_bytes.get() + got, m_size - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<uint64_t>(n);
        }
        if (got != m_size) {
            m_bytes.reset();
            m_size = 0;
            return;
        }
        m_data = m_bytes.get();
        m_valid = true;
        return;
    }
    void* at = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (at == MAP_FAILED) {
        m_size = 0;
        return;
    }
    m_data = static_cast<const char*>(at);
    m_mapped = true;
    m_valid = true;
}

MappedFile::~MappedFile()
{
    if (m_mapped)
        ::munmap(const_cast<char*>(m_data), m_size);
}

} // namespace corvane
