#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace corvane {

// A set of rows (0-based) kept as runs of neighbouring rows: sorted, each run
// apart from the next (never touching or overlapping). Asking whether a row
// is in the set takes O(log runs); building or replacing the set, O(runs).
// The find bar's selection of a million-row list is one of these: a run
// costs two ints here, where a selection model keeps two persistent indexes.
class RowRanges {
public:
    struct Run {
        int first;
        int last;
        bool operator==(const Run& other) const { return first == other.first && last == other.last; }
    };

    RowRanges() = default;
    // The rows, ascending, each once.
    static RowRanges fromRows(const std::vector<int>& rows);
    // Runs in any order, overlapping or touching one another.
    static RowRanges fromRuns(std::vector<Run> runs);

    const std::vector<Run>& runs() const& { return m_runs; }
    // Of a set about to go (a loop over f().runs()): a copy that lives on.
    std::vector<Run> runs() && { return std::move(m_runs); }
    bool empty() const { return m_runs.empty(); }
    void clear() { m_runs.clear(); }
    bool contains(int row) const;
    // The rows of the set from first to last.
    RowRanges within(int first, int last) const;
    // Takes rows first..last out of the set; true when any of them was in it.
    bool remove(int first, int last);

    // The list's rows first..last were removed: those leave the set and the
    // rows after them move up. True when any row of the set went.
    bool rowsRemoved(int first, int last);
    // Rows were inserted at first..last: the rows from first on move down,
    // and a run that went on past first is cut there, the new rows left out
    // (as a selection model's ranges do).
    void rowsInserted(int first, int last);

    bool operator==(const RowRanges& other) const { return m_runs == other.m_runs; }
    bool operator!=(const RowRanges& other) const { return !(*this == other); }

private:
    // The index of the first run that ends at or after row.
    std::size_t firstEndingFrom(int row) const;
    // Appends a run, joined to the last one when they touch.
    static void append(std::vector<Run>& runs, Run run);

    std::vector<Run> m_runs;
};

} // namespace corvane
