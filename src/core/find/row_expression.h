#pragma once

#include <QString>

#include <memory>
#include <string_view>
#include <vector>

namespace corvane {

// A find bar expression run over results rows of plain ASCII, in their
// bytes, with PCRE2's 8-bit library: the library QRegularExpression is built
// on, compiled with the same options, so on ASCII text the two find the
// same. A row's shown text is its bytes with each control character shown
// as "?"; rows of other bytes are for the caller to decode and match with
// QRegularExpression.

// The pattern rewritten to run over many rows at once, joined by "\n" in
// one buffer, with the same result for every row as the pattern has on the
// row alone; empty when the rewrite cannot vouch for that (see the .cpp).
QString bufferPattern(const QString& pattern);

// The expression compiled once, and read by every thread of a search.
class RowPattern {
public:
    explicit RowPattern(const QString& pattern);
    ~RowPattern();
    RowPattern(const RowPattern&) = delete;
    RowPattern& operator=(const RowPattern&) = delete;
    // False when 8-bit matching cannot serve this expression (it does not
    // compile so); then every row is the caller's.
    bool usable() const;

private:
    friend class RowBatchMatcher;
    struct Compiled;
    std::unique_ptr<Compiled> m_compiled;
};

// One thread's matching of rows through one buffer per batch of rows: one
// call finds the next matching row of the batch, wherever it is, instead of
// one call per row. An expression with no buffered form is matched row by
// row. A batch where the expression gives up (its match limit) is matched
// row by row, so such a row counts as no match, as it would alone.
class RowBatchMatcher {
public:
    explicit RowBatchMatcher(const RowPattern& pattern);
    ~RowBatchMatcher();
    RowBatchMatcher(const RowBatchMatcher&) = delete;
    RowBatchMatcher& operator=(const RowBatchMatcher&) = delete;
    // Takes row (any number the caller gives it) if its bytes are plain
    // ASCII; false for any other row, which is left to the caller.
    bool add(int row, std::string_view bytes);
    // Appends the rows taken so far that match, in the order taken.
    void finish(std::vector<int>& found);

private:
    struct Batches;
    std::unique_ptr<Batches> m_batches;
};

} // namespace corvane
