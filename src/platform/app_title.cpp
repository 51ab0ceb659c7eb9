#include "platform/app_title.h"

namespace {
QString& titleStorage()
{
    static QString title = QStringLiteral("Corvane");
    return title;
}
} // namespace

QString applicationTitle() { return titleStorage(); }

void setApplicationTitle(const QString& title) { titleStorage() = title; }
