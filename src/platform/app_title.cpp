/*
 * Keeps the process-wide title in one function-local static that starts with a fixed default until
 * setApplicationTitle replaces it.
 */
#include "platform/app_title.h"

namespace corvane {

namespace {
QString& titleStorage()
{
    static QString title = QStringLiteral("Corvane");
    return title;
}
} // namespace

QString applicationTitle()
{
    return titleStorage();
}

void setApplicationTitle(const QString& title)
{
    titleStorage() = title;
}

} // namespace corvane
