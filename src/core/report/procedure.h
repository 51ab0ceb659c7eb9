#pragma once

#include "core/report/error_sink.h"

#include <QString>

#include <exception>
#include <utility>

namespace corvane {

class ErrorSink;
class MessageBox;

// The support address that every error report asks the user to write to.
inline const QString SupportEmail = QStringLiteral("support@harrowdel.example");

// The text of the procedure error report.
QString procedureErrorText(const QString& location, int line, const QString& description);

// Shows the report: caption "Application Error", exclamation icon, OK only.
void showErrorReport(MessageBox& box, const QString& location, int line, const QString& description);

// The sink of the window: every report is shown as that box.
class MessageBoxErrorSink : public ErrorSink {
public:
    explicit MessageBoxErrorSink(MessageBox& box) : m_box(box) {}
    void report(const QString& location, int line, const QString& description) override;

private:
    MessageBox& m_box;
};

// The description of the failure being handled (call inside a catch block).
QString currentFailureDescription(const std::exception_ptr& failure);

// Its path and reason, for a command-line line: a PlatformError's subject
// and reason when it has a subject, else no path and the description.
FailureParts currentFailureParts(const std::exception_ptr& failure);

// Gives a procedure its report-and-continue behaviour: every statement runs
// under its line number; a failure in it, or anywhere below it, is reported
// with that line and the procedure goes on with its next statement.
//
//   Procedure p(sink, ReportLocation::WindowStartup);
//   p.run(StartupStep::ApplySkin, [&] { applyOptionalSkin(); });
//   if (p.test(StartupStep::TestPointerPicture, [&] { return fs::exists(path); }))
//       p.run(StartupStep::LoadPointerPicture, [&] { loadPointer(); }); // a failing test runs the branch
class Procedure {
public:
    Procedure(ErrorSink& sink, QString location) : m_sink(sink), m_location(std::move(location)) {}

    const QString& location() const { return m_location; }

    // Runs one statement. True when it finished, false when it failed (and
    // was reported).
    template <typename F> bool run(int line, F&& statement)
    {
        try {
            std::forward<F>(statement)();
            return true;
        } catch (...) {
            report(line, std::current_exception());
            return false;
        }
    }

    // Evaluates the test of a conditional. A failing test is reported and
    // counts as true, so the conditional part is carried out.
    template <typename F> bool test(int line, F&& condition)
    {
        try {
            return static_cast<bool>(std::forward<F>(condition)());
        } catch (...) {
            report(line, std::current_exception());
            return true;
        }
    }

    // Evaluates an expression for its value; on failure reports and gives
    // the fallback.
    template <typename T, typename F> T value(int line, T fallback, F&& expression)
    {
        try {
            return std::forward<F>(expression)();
        } catch (...) {
            report(line, std::current_exception());
            return fallback;
        }
    }

    void report(int line, const std::exception_ptr& failure);

private:
    ErrorSink& m_sink;
    QString m_location;
};

} // namespace corvane
