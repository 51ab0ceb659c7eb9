#pragma once

#include <QChar>
#include <QString>

namespace corvane {

// Merges doubled separators such as the one that arises when a root folder
// is joined with a separator and a name. One left-to-right pass over
// non-overlapping pairs (a run of three becomes two, a run of four two).
//
// A path that starts with the separator keeps a fixed number of leading
// separators, whatever number it had:
//  - with "\" two: such a path is a network path (\\server\share\...);
//  - with "/" one: such a path starts at the file-system root. Linux has no
//    "//server" notation, and every absolute path starts with "/", so keeping
//    two would turn /home/a.zip into //home/a.zip.
// The separator is a parameter so both forms stay testable.
QString mergeDoubledSeparators(const QString& path, QChar separator = QLatin1Char('/'));

// How many leading separators a path that starts with separator keeps.
int keptLeadingSeparators(QChar separator);

} // namespace corvane
