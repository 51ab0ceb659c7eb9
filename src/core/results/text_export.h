#pragma once

#include "core/results/row_text.h"
#include "platform/safe_file_writer.h"

#include <QString>

#include <cstddef>

namespace corvane {

// Writes a text file of rows, one line each, ended by CR LF unless another
// line end is given, in the locale's encoding (UTF-8) without a byte-order
// mark; a lone surrogate U+DC80..U+DCFF stands for the raw byte of a file name
// that is not valid UTF-8 and is written as that byte. Each control character
// of a row is written as "?" (row_text.h), so a name holding a CR or LF stays
// one line; rows ended by NUL bytes are written raw.
//
// The lines go to the target through a SafeFileWriter
// (platform/safe_file_writer.h): a regular file is replaced only when every
// line was written, a device, pipe or socket is written into, links are
// followed. Every failure throws PlatformError, naming the target path.
class TextFileSaver {
public:
    explicit TextFileSaver(const QString& target, LineEnd lineEnd = LineEnd::CrLf);
    ~TextFileSaver(); // discards an uncommitted temporary file
    TextFileSaver(const TextFileSaver&) = delete;
    TextFileSaver& operator=(const TextFileSaver&) = delete;

    // Opens what the lines go to: the temporary file beside the target, the
    // file itself or the special file.
    void open();
    // Appends one line and its line end.
    void writeLine(const QString& text);
    // Appends one line given as the bytes of the row, and its line end.
    void writeBytesLine(const char* data, size_t size);
    // Appends bytes exactly as they are (control characters too), and the
    // line end: for lines their writer has made safe itself.
    void writeLineAsIs(const char* data, size_t size);
    // Writes what is buffered and closes the file; a temporary file is renamed
    // over the target.
    void commit();
    // Closes and removes the temporary file; never fails. (A file written in
    // place or a special file keeps what reached it.)
    void discard();

    // The temporary file's name while it has one (for tests), else "".
    QString temporaryPath() const;

private:
    // Appends a line's bytes, copied as rows ending with copyAs are
    // (row_text.h), then the file's line end.
    void appendLine(const char* data, size_t size, LineEnd copyAs);

    LineEnd m_lineEnd = LineEnd::CrLf;
    SafeFileWriter m_file;
};

} // namespace corvane
