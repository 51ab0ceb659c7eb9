#pragma once

#include "core/report/operation.h"

#include <QString>

namespace corvane {

// A failure that a task reported and went on from: the step that failed,
// the system's own description of what went wrong, and, for a command-line
// line, the path it concerns (empty when none does) with the reason apart.
struct Failure {
    Operation operation;
    QString description;
    QString subject;
    QString reason;
};

// Where a task sends the failures it reports and goes on from. The window
// shows each in its report box; the command-line lister writes a line to
// standard error; tests record them.
class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    virtual void report(const Failure& failure) = 0;
};

} // namespace corvane
