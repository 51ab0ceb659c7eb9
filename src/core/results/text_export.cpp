/*
 * Writes rows as lines of a file through the SafeFileWriter held in m_file. open must come first,
 * because each write throws PlatformError while the file is not open; commit or discard ends the
 * run. writeLine copies pure-ASCII text straight into the writer's buffer and sends any other
 * text, or a line too long for the buffer, through encodeNativePath to writeBytesLine. Byte lines
 * all go through appendLine, which copies them by the control-character rule of the given LineEnd
 * and always ends them with the file's own line end.
 */
#include "core/results/text_export.h"

#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace corvane {

TextFileSaver::TextFileSaver(const QString& target, LineEnd lineEnd) : m_lineEnd(lineEnd), m_file(target) {}

TextFileSaver::~TextFileSaver() = default; // the writer discards an uncommitted temporary file

void TextFileSaver::open()
{
    m_file.open();
}

QString TextFileSaver::temporaryPath() const
{
    return m_file.temporaryPath();
}

void TextFileSaver::writeLine(const QString& text)
{
    // Writing before open, or after the writer has closed, fails with the same error.
    if (!m_file.isOpen())
        throw PlatformError(QStringLiteral("Bad file name or number"), PlatformError::BadFileNameOrNumber);

    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const size_t endSize = lineEndSize(m_lineEnd);

    // Plain ASCII goes straight into the buffer; anything else through the
    // lossless file-name encoding (UTF-8, raw bytes for lone surrogates).
    if (static_cast<size_t>(n) + endSize <= SafeFileWriter::BufferSize) {
        // Room for the line and its end is taken before the text is known to be ASCII; advance is
        // called only on the all-ASCII path below, and otherwise the text takes the encoded path.
        char* out = m_file.room(static_cast<size_t>(n) + endSize);
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t u = units[i];
            // The first UTF-16 unit outside ASCII ends the direct copy; e.g. "café" stops at 3.
            if (u >= 0x80)
                break;
            out[i] = static_cast<char>(u);
        }
        if (i == n) {
            // Only here are control characters replaced, after the copy: "a\rb" with CR LF ends
            // becomes "a?b\r\n".
            if (!rowsKeptRaw(m_lineEnd))
                replaceControlBytes(out, static_cast<size_t>(n));
            std::memcpy(out + n, lineEndBytes(m_lineEnd), endSize);
            m_file.advance(static_cast<size_t>(n) + endSize);
            return;
        }
    }

    // Non-ASCII text becomes UTF-8, with a lone surrogate written as the raw byte it stands for.
    const std::string bytes = encodeNativePath(text);
    writeBytesLine(bytes.data(), bytes.size());
}

void TextFileSaver::writeBytesLine(const char* data, size_t size)
{
    // Bytes given as a row follow the file's line end: control bytes become "?" unless that end is
    // NUL.
    appendLine(data, size, m_lineEnd);
}

// Nul is passed only as the way to copy, so the bytes stay raw, while the line still ends with
// m_lineEnd.
void TextFileSaver::writeLineAsIs(const char* data, size_t size)
{
    // As rows ended by NUL bytes are written: raw.
    appendLine(data, size, LineEnd::Nul);
}

void TextFileSaver::appendLine(const char* data, size_t size, LineEnd copyAs)
{
    if (!m_file.isOpen())
        throw PlatformError(QStringLiteral("Bad file name or number"), PlatformError::BadFileNameOrNumber);
    const size_t endSize = lineEndSize(m_lineEnd);
    // A line that, with its end, exceeds the buffer is sent after a flush empties the buffer, so
    // each piece of up to BufferSize bytes has room; a line of two and a half buffers goes out in
    // three pieces.
    if (size + endSize > SafeFileWriter::BufferSize) {
        // A line longer than the buffer goes out through it in pieces.
        m_file.flush();
        while (size > 0) {
            // Every piece is copied by the same rule, and replacing a control byte never changes
            // the length, so splitting a line does not alter its bytes.
            const size_t piece = std::min(size, SafeFileWriter::BufferSize);
            copyRowBytes(m_file.room(piece), data, piece, copyAs);
            m_file.advance(piece);
            m_file.flush();
            data += piece;
            size -= piece;
        }
        // The line end is written on its own after the last piece.
        m_file.write(lineEndBytes(m_lineEnd), endSize);
        m_file.flush();
        return;
    }
    // A line that fits is copied and ended in one reserved block, then counted with a single
    // advance.
    char* out = m_file.room(size + endSize);
    copyRowBytes(out, data, size, copyAs);
    std::memcpy(out + size, lineEndBytes(m_lineEnd), endSize);
    m_file.advance(size + endSize);
}

void TextFileSaver::commit()
{
    m_file.commit();
}

void TextFileSaver::discard()
{
    m_file.discard();
}

} // namespace corvane
