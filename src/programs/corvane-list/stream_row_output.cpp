/*
 * Rows collect in m_buffer and reach the descriptor through writeAll. This happens once the buffer
 * holds 64 KiB, after a header, and on flush, finish or abandon. After the first failed write,
 * fail records it and every later row is ignored.
 */
#include "programs/corvane-list/stream_row_output.h"

#include "core/results/row_text.h"
#include "platform/native_path.h"
#include "platform/write_all.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace corvane {

namespace {

// The size is checked only after a row is appended, so the buffer can pass this by one line before
// it is written.
constexpr size_t BufferSize = 64 * 1024;

} // namespace

StreamRowOutput::StreamRowOutput(int fd, LineEnd lineEnd, RowStyle style) : m_fd(fd), m_lineEnd(lineEnd), m_style(style)
{
    m_buffer.reserve(BufferSize);
}

void StreamRowOutput::writeHeader(const char* text)
{
    m_buffer.append(text);
    m_buffer.append(lineEndBytes(m_lineEnd), lineEndSize(m_lineEnd));
    // The header is written at once, so it comes ahead of any row.
    flush();
}

void StreamRowOutput::appendNativeRow(const std::string& row)
{
    if (m_style == RowStyle::Plain) {
        RowOutput::appendNativeRow(row);
        return;
    }
    if (failed())
        return;
    appendStyledRow(m_buffer, m_style, detachDetails(row), m_lineEnd);
    // appendStyledRow leaves the line end out, so it is added here with the same bytes that Plain
    // rows get.
    m_buffer.append(lineEndBytes(m_lineEnd), lineEndSize(m_lineEnd));
    if (m_buffer.size() >= BufferSize)
        flush();
}

void StreamRowOutput::appendRow(const QString& row)
{
    if (failed())
        return;
    // The same line as the window's saved file: control characters as "?"
    // unless rows end with NUL bytes (row_text.h).
    const std::string bytes = encodeNativePath(row);
    appendRowLine(m_buffer, bytes.data(), bytes.size(), m_lineEnd);
    if (m_buffer.size() >= BufferSize)
        flush();
}

void StreamRowOutput::flush()
{
    if (!failed()) {
        // writeAll returns an errno value, or 0 on success; EPIPE is reported with a separate flag
        // to fail.
        if (const int err = writeAll(m_fd, m_buffer.data(), m_buffer.size()))
            fail(QStringLiteral("standard output: %1").arg(QString::fromLocal8Bit(std::strerror(err))), err == EPIPE);
    }
    // The buffer is emptied even after a failure, so rows that can no longer be written do not
    // pile up.
    m_buffer.clear();
}

} // namespace corvane
