#include "programs/corvane-list/problem_report.h"
#include "platform/write_all.h"

#include "platform/native_path.h"
#include "programs/corvane-list/terminal_progress.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace corvane {

void ProblemReport::report(const QString& location, int line, const QString& description)
{
    // The engine's locations end with a blank for the window's message box.
    writeLine(QStringLiteral("%1 (%2 step %3)").arg(description, location.trimmed()).arg(line));
}

void ProblemReport::problem(const QString& subject, const QString& reason)
{
    writeLine(subject + QStringLiteral(": ") + reason);
}

void ProblemReport::message(const QString& text)
{
    writeLine(text);
}

void ProblemReport::writeLine(const QString& text)
{
    ++m_count;
    m_progress.clear();
    // A name that is not UTF-8 is written as its own bytes, so the line
    // names the very file the user can then give to another program.
    const std::string bytes = encodeNativePath(QStringLiteral("corvane-list: ") + text + QLatin1Char('\n'));
    // Standard error may be gone: the exit status still tells.
    (void)writeAll(m_fd, bytes.data(), bytes.size());
}

QString archiverFailureReason(int32_t exitCode, bool stoppedForSpace)
{
    if (stoppedForSpace)
        return QStringLiteral("stopped because free space ran low; the list is cut short");
    if (exitCode < 0)
        return QStringLiteral("the archiver could not be started (code %1)").arg(exitCode);
    switch (exitCode) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("warnings while extracting (exit code 1): some entries could not be extracted "
                              "and are missing from the list");
    case 2:
        return QStringLiteral("fatal error (exit code 2): not an archive, damaged, encrypted or unreadable; "
                              "the list may be incomplete");
    case 7:
        return QStringLiteral("the archiver rejected its command line (exit code 7)");
    case 8:
        return QStringLiteral("not enough memory to extract it (exit code 8)");
    case 255:
        return QStringLiteral("stopped before it was fully listed (exit code 255)");
    default:
        return QStringLiteral("the archiver ended with exit code %1").arg(exitCode);
    }
}

} // namespace corvane
