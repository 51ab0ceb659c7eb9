#pragma once

#include "core/report/error_sink.h"

#include <QString>

#include <cstdint>

namespace corvane {

class TerminalProgress;

// Writes every problem of a listing to standard error as one line,
// "corvane-list: PATH: Reason" or "corvane-list: Reason" when no path
// applies, and counts them: any problem makes the exit status 1. PATH is the
// path as the user gave it; a reason begins with a capital letter (the
// system's own words begin so too), and never names the window's procedure
// locations. The progress line, when shown, is wiped first so the problem
// line stands on its own.
class ProblemReport : public ErrorSink {
public:
    ProblemReport(int fd, TerminalProgress& progress) : m_fd(fd), m_progress(progress) {}

    // A failure reported by the engine: its path and reason, or its reason
    // alone when it concerns no path; the step that failed is left out.
    void report(const Failure& failure) override;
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
