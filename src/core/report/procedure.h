#pragma once

#include "core/report/error_sink.h"

#include <QString>

#include <exception>
#include <utility>

namespace corvane {

// The description of the failure being handled (call inside a catch block).
QString currentFailureDescription(const std::exception_ptr& failure);

// The failure being handled, as a step's failure: its description, and a
// PlatformError's subject and reason when it has a subject (else no path
// and the description as the reason).
Failure currentFailure(const Operation& operation, const std::exception_ptr& failure);

// Gives a task its report-and-continue behaviour: every statement runs as
// one of the task's steps; a failure in it, or anywhere below it, is
// reported as that step's and the task goes on with its next statement.
//
//   Procedure p(sink);
//   p.run(StartupStep::ApplySkin, [&] { applyOptionalSkin(); });
//   if (p.test(StartupStep::TestPointerPicture, [&] { return fs::exists(path); }))
//       p.run(StartupStep::LoadPointerPicture, [&] { loadPointer(); }); // a failing test runs the branch
class Procedure {
public:
    explicit Procedure(ErrorSink& sink) : m_sink(sink) {}

    // Runs one statement. True when it finished, false when it failed (and
    // was reported).
    template <typename F> bool run(const Operation& step, F&& statement)
    {
        try {
            std::forward<F>(statement)();
            return true;
        } catch (...) {
            report(step, std::current_exception());
            return false;
        }
    }

    // Evaluates the test of a conditional. A failing test is reported and
    // counts as true, so the conditional part is carried out.
    template <typename F> bool test(const Operation& step, F&& condition)
    {
        try {
            return static_cast<bool>(std::forward<F>(condition)());
        } catch (...) {
            report(step, std::current_exception());
            return true;
        }
    }

    // Evaluates an expression for its value; on failure reports and gives
    // the fallback.
    template <typename T, typename F> T value(const Operation& step, T fallback, F&& expression)
    {
        try {
            return std::forward<F>(expression)();
        } catch (...) {
            report(step, std::current_exception());
            return fallback;
        }
    }

    void report(const Operation& step, const std::exception_ptr& failure);

private:
    ErrorSink& m_sink;
};

} // namespace corvane
