#include "programs/corvane-list/saved_file_row_output.h"

#include "platform/platform_error.h"

namespace corvane {

void SavedFileRowOutput::appendRow(const QString& row)
{
    if (failed())
        return;
    try {
        m_file.writeLine(row);
    } catch (const PlatformError& e) {
        fail(e.description());
    }
}

void SavedFileRowOutput::appendNativeRow(const std::string& row)
{
    if (m_style == RowStyle::Plain) {
        RowOutput::appendNativeRow(row);
        return;
    }
    if (failed())
        return;
    m_line.clear();
    appendStyledRow(m_line, m_style, detachDetails(row), m_lineEnd);
    try {
        m_file.writeLineAsIs(m_line.data(), m_line.size());
    } catch (const PlatformError& e) {
        fail(e.description());
    }
}

void SavedFileRowOutput::finish()
{
    if (failed()) {
        m_file.discard();
        return;
    }
    try {
        m_file.commit();
    } catch (const PlatformError& e) {
        fail(e.description());
    }
}

} // namespace corvane
