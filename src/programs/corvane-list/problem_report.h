#pragma once

#include "core/report/error_sink.h"

#include <QString>

#include <cstdint>

namespace corvane {

class TerminalProgress;

// Writes every problem of a listing to standard error as one line that
// begins with "corvane-list: ", and counts them: any problem makes the exit
// status 1. The progress line, when shown, is wiped first so the problem
// line stands on its own.
class ProblemReport : public ErrorSink {
public:
    ProblemReport(int fd, TerminalProgress& progress) : m_fd(fd), m_progress(progress) {}

    // A failure reported by the engine: "<description> (<location> step <line>)".
    void report(const QString& location, int line, const QString& description) override;
    // A problem with one archive or path: "<subject>: <reason>".
    void problem(const QString& subject, const QString& reason);
    // Any other problem, already worded.
    void message(const QString& text);

    int count() const { return m_count; }

private:
    void writeLine(const QString& text);

    int m_fd;
    TerminalProgress& m_progress;
    int m_count = 0;
};

} // namespace corvane
