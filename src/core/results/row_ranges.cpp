/*
 * Keeps a row set as sorted runs that never touch or overlap. Every builder goes through append,
 * which joins a run to the last one when they meet, so that rule holds after each change. Lookups
 * binary-search the runs with firstEndingFrom, and rowsRemoved and rowsInserted shift the runs to
 * follow edits of the list they describe.
 */
#include "core/results/row_ranges.h"

#include <algorithm>

namespace corvane {

RowRanges RowRanges::fromRows(const std::vector<int>& rows)
{
    RowRanges set;
    for (int row : rows) {
        // Rows must come in ascending order; e.g. 2, 3, 4, 7 give runs 2..4 and 7..7.
        if (!set.m_runs.empty() && row == set.m_runs.back().last + 1)
            set.m_runs.back().last = row;
        else
            set.m_runs.push_back({row, row});
    }
    return set;
}

RowRanges RowRanges::fromRuns(std::vector<Run> runs)
{
    // Sorted by first, so append only needs to compare each run with the last one kept.
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
    RowRanges set;
    set.m_runs.reserve(runs.size());
    for (const Run& run : runs)
        append(set.m_runs, run);
    return set;
}

void RowRanges::append(std::vector<Run>& runs, Run run)
{
    // An inverted run adds nothing.
    if (run.last < run.first)
        return;
    if (!runs.empty() && run.first <= runs.back().last + 1)
        runs.back().last = std::max(runs.back().last, run.last);
    else
        runs.push_back(run);
}

size_t RowRanges::firstEndingFrom(int row) const
{
    // Correct because sorted, disjoint runs make r.last < row true for a leading part of them
    // only.
    return size_t(std::partition_point(m_runs.begin(), m_runs.end(), [row](const Run& r) { return r.last < row; }) -
                  m_runs.begin());
}

bool RowRanges::contains(int row) const
{
    const size_t i = firstEndingFrom(row);
    return i < m_runs.size() && m_runs[i].first <= row;
}

RowRanges RowRanges::within(int first, int last) const
{
    RowRanges part;
    // Each run is clipped to first..last at both ends.
    for (size_t i = firstEndingFrom(first); i < m_runs.size() && m_runs[i].first <= last; ++i)
        part.m_runs.push_back({std::max(first, m_runs[i].first), std::min(last, m_runs[i].last)});
    return part;
}

bool RowRanges::remove(int first, int last)
{
    const size_t from = firstEndingFrom(first);
    size_t to = from;
    while (to < m_runs.size() && m_runs[to].first <= last)
        ++to;
    if (from == to)
        return false;
    // What is left of the runs from..to-1: a head before first, a tail after last.
    std::vector<Run> left;
    // E.g. run 2..8 with rows 4..5 removed leaves 2..3 and 6..8.
    if (m_runs[from].first < first)
        left.push_back({m_runs[from].first, first - 1});
    if (m_runs[to - 1].last > last)
        left.push_back({last + 1, m_runs[to - 1].last});
    m_runs.erase(m_runs.begin() + std::ptrdiff_t(from), m_runs.begin() + std::ptrdiff_t(to));
    m_runs.insert(m_runs.begin() + std::ptrdiff_t(from), left.begin(), left.end());
    return true;
}

bool RowRanges::rowsRemoved(int first, int last)
{
    const bool touched = remove(first, last);
    const int count = last - first + 1;
    // The runs after the removed rows move up; the one before them may now
    // touch the first of them.
    std::vector<Run> runs;
    runs.reserve(m_runs.size());
    // E.g. runs 2..3 and 6..8, after removing rows 4..5, become 2..3 and 4..6, which append then
    // joins into 2..6.
    for (Run run : m_runs) {
        if (run.first > last) {
            run.first -= count;
            run.last -= count;
        }
        append(runs, run);
    }
    m_runs.swap(runs);
    return touched;
}

void RowRanges::rowsInserted(int first, int last)
{
    const int count = last - first + 1;
    std::vector<Run> runs;
    runs.reserve(m_runs.size() + 1);
    for (const Run& run : m_runs) {
        if (run.last < first) {
            runs.push_back(run);
        } else if (run.first >= first) {
            runs.push_back({run.first + count, run.last + count});
        } else {
            // A run that spans first is split around the new rows; e.g. 2..8 with rows 5..6
            // inserted becomes 2..4 and 7..10.
            runs.push_back({run.first, first - 1});
            runs.push_back({last + 1, run.last + count});
        }
    }
    m_runs.swap(runs);
}

} // namespace corvane
