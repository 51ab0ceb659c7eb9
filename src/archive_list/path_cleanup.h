#pragma once

#include <QChar>
#include <QString>

// Merges doubled separators such as the one that arises when a root folder
// is joined with a separator and a name. One left-to-right pass over
// non-overlapping pairs (a run of three becomes two); a path that starts with
// the separator keeps exactly two leading separators. The separator is a
// parameter so the rule holds for "\" and for the native "/".
QString RemoveDoubleBackslashes(const QString& path, QChar separator = QLatin1Char('/'));
