#pragma once

#include <QString>

#include <vector>

namespace corvane {
class ResultsStore;

// Finds the results rows whose shown text contains a query, ignoring case.
// A query that begins with "re:" is a regular expression (the rest of it).
// Plain ASCII queries are matched against the stored bytes of each row,
// with no text built per row, so a million rows take a few tens of
// milliseconds; a regular expression runs over the plain-ASCII rows joined
// in one buffer per batch of rows (see bufferPattern() in row_finder.cpp).
struct RowMatches {
    bool valid = true;     // false: the regular expression does not compile
    std::vector<int> rows; // 0-based, ascending
};

RowMatches findRows(const ResultsStore& store, const QString& query, int rowLimit = -1);

} // namespace corvane
