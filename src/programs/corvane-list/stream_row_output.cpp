#include "programs/corvane-list/stream_row_output.h"

#include "platform/native_path.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace corvane {

namespace {

constexpr size_t BufferSize = 64 * 1024;

} // namespace

StreamRowOutput::StreamRowOutput(int fd, LineEnd lineEnd) : m_fd(fd), m_lineEnd(lineEnd)
{
    m_buffer.reserve(BufferSize);
}

void StreamRowOutput::appendRow(const QString& row)
{
    if (failed())
        return;
    m_buffer += encodeNativePath(row);
    m_buffer.append(lineEndBytes(m_lineEnd), lineEndSize(m_lineEnd));
    if (m_buffer.size() >= BufferSize)
        flush();
}

void StreamRowOutput::flush()
{
    const char* data = m_buffer.data();
    size_t size = m_buffer.size();
    while (size > 0 && !failed()) {
        const ssize_t n = ::write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            fail(QStringLiteral("standard output: %1").arg(QString::fromLocal8Bit(std::strerror(err))), err == EPIPE);
            break;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    m_buffer.clear();
}

} // namespace corvane
