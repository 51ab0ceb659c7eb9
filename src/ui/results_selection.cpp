#include "ui/results_selection.h"

#include <QAbstractItemModel>
#include <QSignalBlocker>

namespace corvane {

ResultsSelection::ResultsSelection(QAbstractItemModel* model, QObject* parent) : QItemSelectionModel(model, parent)
{
    // The found rows follow the list's rows as the model's own ranges do.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (m_found.rowsRemoved(first, last))
            foundRowsChanged();
    });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { m_found.rowsInserted(first, last); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { m_found.clear(); });
}

void ResultsSelection::foundRowsChanged()
{
    emit selectionChanged(QItemSelection(), QItemSelection());
}

void ResultsSelection::selectFoundRows(const std::vector<int>& rows)
{
    RowRanges next = RowRanges::fromRows(rows);
    // The model's own part goes (listeners hear which rows of it went).
    if (hasSelection())
        QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Clear);
    if (next == m_found)
        return;
    m_found = std::move(next);
    m_foundPending = true;
    foundRowsChanged();
}

RowRanges ResultsSelection::selectedRuns() const
{
    if (!hasSelection())
        return m_found;
    std::vector<RowRanges::Run> runs = m_found.runs();
    for (const QItemSelectionRange& range : selection()) {
        if (range.isValid())
            runs.push_back({range.top(), range.bottom()});
    }
    return RowRanges::fromRuns(std::move(runs));
}

bool ResultsSelection::rowSelected(int row) const
{
    return m_found.contains(row) || isRowSelected(row, QModelIndex());
}

bool ResultsSelection::anySelected() const
{
    return !m_found.empty() || hasSelection();
}

void ResultsSelection::deselectAll()
{
    const bool hadFound = !m_found.empty();
    m_found.clear();
    if (hasSelection())
        QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Clear);
    if (hadFound)
        foundRowsChanged();
}

void ResultsSelection::ownRow(int row)
{
    if (m_found.contains(row))
        handOver(m_found.within(row, row), false);
}

void ResultsSelection::handOver(RowRanges rows, bool commit) // a copy: it may be m_found itself
{
    if (rows.empty())
        return;
    QItemSelection ranges;
    const int lastColumn = model()->columnCount() - 1;
    for (const RowRanges::Run& run : rows.runs()) {
        m_found.remove(run.first, run.last);
        ranges.append(QItemSelectionRange(model()->index(run.first, 0), model()->index(run.last, lastColumn)));
    }
    // The selection as a whole is what it was: nobody is told.
    const QSignalBlocker quiet(this);
    QItemSelectionModel::select(ranges, QItemSelectionModel::Select);
    // The rows just selected are the model's pending part, which a change
    // with the Current flag replaces; a change without it commits them.
    if (commit)
        QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Select);
}

void ResultsSelection::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    bool foundCleared = false;
    const bool changes =
        command & (QItemSelectionModel::Select | QItemSelectionModel::Deselect | QItemSelectionModel::Toggle);
    if (!m_found.empty() && command != QItemSelectionModel::NoUpdate) {
        if (command.testFlag(QItemSelectionModel::Clear) ||
            (m_foundPending && changes && command.testFlag(QItemSelectionModel::Current))) {
            // Cleared, or replaced as the model's pending part is (Shift+click
            // or Shift+arrow right after a find selects from the anchor alone).
            m_found.clear();
            foundCleared = true;
        } else if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
            // These act on each row as the model's own part has it: the
            // found rows they touch move into it first. A step of a drag
            // (Current) may be undone by the next step, which the model
            // does for its own ranges alone: then all of them move.
            if (command.testFlag(QItemSelectionModel::Current)) {
                handOver(m_found, true);
            } else {
                std::vector<RowRanges::Run> touched;
                for (const QItemSelectionRange& range : selection) {
                    for (const RowRanges::Run& run : m_found.within(range.top(), range.bottom()).runs())
                        touched.push_back(run);
                }
                handOver(RowRanges::fromRuns(std::move(touched)), false);
            }
        }
    }
    // A change that is not a step of a Current one commits what was pending.
    if (changes && !command.testFlag(QItemSelectionModel::Current))
        m_foundPending = false;
    QItemSelectionModel::select(selection, command);
    if (foundCleared)
        foundRowsChanged();
}

void ResultsSelection::clear()
{
    const bool hadFound = !m_found.empty();
    m_found.clear();
    QItemSelectionModel::clear();
    if (hadFound)
        foundRowsChanged();
}

void ResultsSelection::reset()
{
    m_found.clear();
    QItemSelectionModel::reset();
}

} // namespace corvane
