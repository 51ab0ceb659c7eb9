#pragma once

#include <QString>

namespace corvane {

// A failure as a command-line tool words it: the path it concerns (empty when
// none does) and the reason, with no procedure location.
struct FailureParts {
    QString subject;
    QString reason;
};

// Where a procedure sends a failure it reports and then goes on from. The
// window shows each report in a message box; the command-line lister writes
// it to standard error; tests record it.
class ErrorSink {
public:
    virtual ~ErrorSink() = default;
    // location names the procedure (one of report_locations.h), line the
    // step that failed, description what the system said.
    virtual void report(const QString& location, int line, const QString& description) = 0;
    // The same failure with its parts as well. A sink that shows the
    // window's report ignores the parts; the command-line lister words its
    // line from them.
    virtual void reportWithParts(const QString& location, int line, const QString& description,
                                 const FailureParts& parts)
    {
        (void)parts;
        report(location, line, description);
    }
};

} // namespace corvane
