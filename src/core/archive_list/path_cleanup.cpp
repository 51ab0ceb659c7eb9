#include "core/archive_list/path_cleanup.h"

namespace corvane {

namespace {

QString mergePairs(const QString& text, qsizetype from, QChar separator)
{
    QString out;
    out.reserve(text.size() - from);
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i) {
        out.append(text.at(i));
        if (text.at(i) == separator && i + 1 < n && text.at(i + 1) == separator)
            ++i; // the pair becomes one; the scan goes on after the pair
    }
    return out;
}

} // namespace

int keptLeadingSeparators(QChar separator)
{
    return separator == QLatin1Char('\\') ? 2 : 1;
}

QString mergeDoubledSeparators(const QString& path, QChar separator)
{
    if (path.isEmpty())
        return QString();
    if (path.at(0) != separator)
        return mergePairs(path, 0, separator);
    // Skip the whole leading run, then put back the fixed prefix.
    qsizetype start = 1;
    while (start < path.size() && path.at(start) == separator)
        ++start;
    return QString(keptLeadingSeparators(separator), separator) + mergePairs(path, start, separator);
}

} // namespace corvane
