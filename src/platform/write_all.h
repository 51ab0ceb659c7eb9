#pragma once

#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace corvane {

// Writes every byte to fd, going on after interruptions and short writes.
// Returns 0, or the errno of the write that failed.
inline int writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

} // namespace corvane
