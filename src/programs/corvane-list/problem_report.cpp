#include "programs/corvane-list/problem_report.h"
#include "platform/write_all.h"

#include "platform/native_path.h"
#include "programs/corvane-list/terminal_progress.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace corvane {

void ProblemReport::report(const Failure& failure)
{
    // Which step failed means nothing to the user of a command-line tool:
    // the line tells what failed, not where.
    if (failure.subject.isEmpty())
        writeLine(failure.reason);
    else
        problem(failure.subject, failure.reason);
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

} // namespace corvane
