#pragma once

#include <QString>

#include <vector>

namespace corvane {
class ResultsStore;

// Finds the results rows whose shown text contains a query, ignoring case.
// A query that begins with "re:" is a regular expression (the rest of it).
// Plain ASCII queries are matched against the stored bytes of each row, and
// only past the part a row shares with the row before when that part cannot
// change the answer; a regular expression runs (PCRE2, 8-bit) over the
// plain-ASCII rows joined in one buffer per batch of rows (see
// row_expression.h). Rows of other characters are decoded and matched as
// text. A large list is split among a few threads, each reading its own
// part of the store; the caller waits for all of them, and the store must
// not change meanwhile (the window's thread is the one that changes it).
struct RowMatches {
    bool valid = true;     // false: the regular expression does not compile
    std::vector<int> rows; // 0-based, ascending
};

RowMatches findRows(const ResultsStore& store, const QString& query, int rowLimit = -1);

} // namespace corvane
