#pragma once

#include "core/results/text_export.h"
#include "platform/platform_error.h"
#include "programs/corvane-list/row_output.h"
#include "programs/corvane-list/row_style.h"

#include <string>

namespace corvane {

// Rows saved to a file the way the window saves them (TextFileSaver), byte
// for byte: into a temporary file beside the target that replaces it only
// when the listing is complete, so a stopped or failed listing leaves the old
// file as it was. A device, pipe or socket is written into instead, and a
// file in a folder where no temporary file can be made is written in place.
// The Long and Json styles write each row with its details (row_style.h).
class SavedFileRowOutput : public RowOutput {
public:
    SavedFileRowOutput(const QString& target, LineEnd lineEnd, RowStyle style = RowStyle::Plain)
        : m_file(target, lineEnd), m_target(target), m_lineEnd(lineEnd), m_style(style)
    {
    }

    // Opens what the rows go to; throws PlatformError when it cannot.
    void open() { m_file.open(); }

    // The problem line's text for a failure of the saver: the file as the
    // user named it, then the reason ("FILE: Permission denied").
    QString failureText(const PlatformError& failure) const;

    void appendRow(const QString& row) override;
    void appendNativeRow(const std::string& row) override;
    // Only called as a run starts, before any row was taken.
    void clearRows() override {}

    // The saver writes out in large blocks of its own.
    void flush() override {}
    void finish() override;
    // A temporary file goes; a file written in place keeps what reached it.
    void abandon() override { m_file.discard(); }

private:
    TextFileSaver m_file;
    QString m_target;
    LineEnd m_lineEnd;
    RowStyle m_style;
    std::string m_line;
};

} // namespace corvane
