/*
 * mergePairs does the single pass over non-overlapping pairs, while RemoveDoubleBackslashes first
 * strips the whole leading run of separators so that it can restore exactly two.
 */
#include "archive_list/path_cleanup.h"

namespace {

QString mergePairs(const QString& text, QChar separator)
{
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        out.append(text.at(i));
        if (text.at(i) == separator && i + 1 < n && text.at(i + 1) == separator)
            ++i; // the pair becomes one; the scan goes on after the pair
    }
    return out;
}

} // namespace

QString RemoveDoubleBackslashes(const QString& path, QChar separator)
{
    if (path.isEmpty())
        return QString();
    if (path.at(0) != separator)
        return mergePairs(path, separator);
    qsizetype start = 1;
    while (start < path.size() && path.at(start) == separator)
        ++start;
    // Example with "/": "///a//b" skips three leading separators, merges "a//b" into "a/b", and
    // returns "//a/b".
    return QString(2, separator) + mergePairs(path.mid(start), separator);
}
