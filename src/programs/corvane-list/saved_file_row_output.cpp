/*
 * Rows go into a TextFileSaver. Plain rows go through the base class's native path, while Long and
 * Json rows are built in m_line. Every write first checks failed(), and any PlatformError becomes
 * a problem line through failureText, after which later rows are dropped. finish commits the file,
 * or discards it when a failure was recorded.
 */
#include "programs/corvane-list/saved_file_row_output.h"

#include "platform/platform_error.h"

namespace corvane {

QString SavedFileRowOutput::failureText(const PlatformError& failure) const
{
    // The saver's reasons name the file after the system's words
    // ("Permission denied: FILE"); the line names it first.
    QString reason = failure.description();
    const QString named = QStringLiteral(": ") + m_target;
    // With target "out.txt" and reason "Permission denied: out.txt", ": out.txt" is cut, giving
    // "out.txt: Permission denied"; a reason that does not name the file is kept whole.
    const qsizetype at = reason.indexOf(named);
    if (at >= 0)
        reason.remove(at, named.size());
    return m_target + QStringLiteral(": ") + reason;
}

void SavedFileRowOutput::appendRow(const QString& row)
{
    if (failed())
        return;
    try {
        m_file.writeLine(row);
    } catch (const PlatformError& e) {
        fail(failureText(e));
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
    // m_line is reused for every styled row, so it must be emptied before the next line is built
    // into it.
    m_line.clear();
    appendStyledRow(m_line, m_style, detachDetails(row), m_lineEnd);
    try {
        m_file.writeLineAsIs(m_line.data(), m_line.size());
    } catch (const PlatformError& e) {
        fail(failureText(e));
    }
}

void SavedFileRowOutput::finish()
{
    if (failed()) {
        // A failed listing is never committed, so the temporary file goes and the old target
        // stays.
        m_file.discard();
        return;
    }
    try {
        m_file.commit();
    } catch (const PlatformError& e) {
        fail(failureText(e));
    }
}

} // namespace corvane
