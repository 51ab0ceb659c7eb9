/*
 * Turns a caught exception into a Failure and hands it to the Procedure's sink. Both helpers
 * rethrow the stored exception_ptr to learn its type, so the same exception can be read once for
 * its description and again for its subject and reason.
 */
#include "core/report/procedure.h"

#include "platform/platform_error.h"

#include <new>

namespace corvane {

QString currentFailureDescription(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& e) {
        // Caught ahead of std::exception, so a PlatformError is worded by its own description.
        return e.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

Failure currentFailure(const Operation& operation, const std::exception_ptr& failure)
{
    Failure f{operation, currentFailureDescription(failure), QString(), QString()};
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& e) {
        // A PlatformError without a subject falls through like any other exception, and its
        // description becomes the reason.
        if (!e.subject().isEmpty()) {
            f.subject = e.subject();
            f.reason = e.reason();
            return f;
        }
    } catch (...) {
    }
    f.reason = f.description;
    return f;
}

void Procedure::report(const Operation& step, const std::exception_ptr& failure)
{
    m_sink.report(currentFailure(step, failure));
}

} // namespace corvane
