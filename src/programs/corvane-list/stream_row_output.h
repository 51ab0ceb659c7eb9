#pragma once

#include "core/results/text_export.h"
#include "programs/corvane-list/row_output.h"
#include "programs/corvane-list/row_style.h"

#include <string>

namespace corvane {

// Rows written to an open descriptor (standard output), each followed by the
// chosen line end, through a buffer of 64 KiB. Each control character of a
// row is written as "?", so a name holding a newline stays one line; with
// NUL line ends the rows are written raw (row_text.h). The Long and Json
// styles write each row with its details (row_style.h).
class StreamRowOutput : public RowOutput {
public:
    StreamRowOutput(int fd, LineEnd lineEnd, RowStyle style = RowStyle::Plain);

    // Writes a line ahead of the rows at once (a header for a reader at a
    // terminal).
    void writeHeader(const char* text);

    void appendRow(const QString& row) override;
    void appendNativeRow(const std::string& row) override;
    // A run starts with an empty list: rows not yet written are dropped
    // (rows already written cannot be taken back).
    void clearRows() override { m_buffer.clear(); }

    void flush() override;
    void finish() override { flush(); }
    // Rows listed before the stop are still worth having.
    void abandon() override { flush(); }

private:
    int m_fd;
    LineEnd m_lineEnd;
    RowStyle m_style;
    std::string m_buffer;
};

} // namespace corvane
