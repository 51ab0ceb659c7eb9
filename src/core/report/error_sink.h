#pragma once

#include <QString>

namespace corvane {

// Where a procedure sends a failure it reports and then goes on from. The
// window shows each report in a message box; the command-line lister writes
// it to standard error; tests record it.
class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    // location names the procedure (one of report_locations.h), line the
    // step that failed, description what the system said.
    virtual void report(const QString& location, int line, const QString& description) = 0;
};

} // namespace corvane
