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
    // Rows or columns coming or going commit the model's pending change,
    // and so the found rows too.
    const auto committed = [this] {
        m_committedStale = true;
        m_pending.clear();
        m_foundPending = false;
    };
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, committed);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, committed);
    connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, committed);
    connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, committed);
    const auto unknown = [this] { m_known = false; };
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, unknown);
    connect(model, &QAbstractItemModel::columnsAboutToBeMoved, this, unknown);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, unknown);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, unknown);
}

void ResultsSelection::foundRowsChanged()
{
    emit selectionChanged(QItemSelection(), QItemSelection());
}

void ResultsSelection::selectFoundRows(const std::vector<int>& rows)
{
    selectFoundRuns(RowRanges::fromRows(rows));
}

void ResultsSelection::selectFoundRuns(RowRanges next)
{
    // The model's own part goes (listeners hear which rows of it went), a
    // pending change that selects nothing too.
    selectOwn(QItemSelection(), QItemSelectionModel::Clear);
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
    selectOwn(QItemSelection(), QItemSelectionModel::Clear);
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
    if (!m_known) {
        // The rows become the model's pending part, what was pending before
        // committed.
        selectOwn(ranges, QItemSelectionModel::Select);
        if (commit)
            selectOwn(QItemSelection(), QItemSelectionModel::Select);
        return;
    }
    if (m_committedStale) {
        m_committed = selection();
        m_committedStale = false;
    }
    // The model's two parts made again with the rows in one of them: a
    // change with the Current flag then replaces what it would have replaced
    // without them (the rows of a Ctrl+click before a right-click on a found
    // row, say), and the rows only when they are pending as a find's rows.
    QItemSelection committed = m_committed;
    QItemSelection pending = m_pending;
    QItemSelectionModel::SelectionFlags pendingCommand = m_pendingCommand;
    const bool pendingSelects =
        pending.isEmpty() || !(pendingCommand & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle));
    if (m_foundPending && !commit && pendingSelects) {
        if (pending.isEmpty())
            pendingCommand = QItemSelectionModel::Select;
        pending.merge(ranges, QItemSelectionModel::Select);
    } else {
        committed.merge(ranges, QItemSelectionModel::Select);
    }
    selectOwn(committed, QItemSelectionModel::ClearAndSelect);
    // A change without the Current flag commits the one before.
    if (pending.isEmpty())
        selectOwn(QItemSelection(), QItemSelectionModel::Select);
    else
        selectOwn(pending, pendingCommand & ~(QItemSelectionModel::Clear | QItemSelectionModel::Current));
}

void ResultsSelection::selectOwn(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    // As the model does: Clear empties both parts; a change without the
    // Current flag commits the pending one (all it selects now is
    // committed); a change that selects, deselects or toggles is the
    // pending one.
    if (command != QItemSelectionModel::NoUpdate) {
        const bool current = command.testFlag(QItemSelectionModel::Current);
        if (command.testFlag(QItemSelectionModel::Clear)) {
            m_committed.clear();
            m_pending.clear();
            m_committedStale = false;
        } else if (!current || m_committedStale) {
            m_committed = QItemSelectionModel::selection();
            m_committedStale = false;
        }
        if (!current) {
            m_pending.clear();
            m_known = true;
        }
        if (command & (QItemSelectionModel::Select | QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) {
            m_pending = selection;
            m_pendingCommand = command;
        }
    }
    QItemSelectionModel::select(selection, command);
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
    selectOwn(selection, command);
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
