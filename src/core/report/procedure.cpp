#include "core/report/procedure.h"

#include "platform/message_box.h"
#include "platform/platform_error.h"

#include <new>

namespace corvane {

QString procedureErrorText(const QString& location, int line, const QString& description)
{
    QString text = description;
    text += QStringLiteral("\r\n");
    text += location;
    text += QStringLiteral("at line ");
    text += QString::number(line);
    text += QStringLiteral("\r\r");
    text += QStringLiteral("Please email screenshot of this message to ");
    text += SupportEmail;
    return text;
}

void showErrorReport(MessageBox& box, const QString& location, int line, const QString& description)
{
    box.show(procedureErrorText(location, line, description), QStringLiteral("Application Error"), MessageBox::Warning,
             MessageBox::OkOnly, MessageBox::Ok);
}

QString currentFailureDescription(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& e) {
        return e.description();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

void MessageBoxErrorSink::report(const QString& location, int line, const QString& description)
{
    showErrorReport(m_box, location, line, description);
}

FailureParts currentFailureParts(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& e) {
        if (!e.subject().isEmpty())
            return FailureParts{e.subject(), e.reason()};
    } catch (...) {
    }
    return FailureParts{QString(), currentFailureDescription(failure)};
}

void Procedure::report(int line, const std::exception_ptr& failure)
{
    m_sink.reportWithParts(m_location, line, currentFailureDescription(failure), currentFailureParts(failure));
}

} // namespace corvane
