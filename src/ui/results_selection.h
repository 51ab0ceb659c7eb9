#pragma once

#include "core/results/row_ranges.h"

#include <QItemSelectionModel>

#include <vector>

namespace corvane {

// The results list's selection. It has two parts: the selection model's own
// ranges, which the user's clicks and keys make, and the rows the find bar
// selected (or Undo brought back), kept as a RowRanges beside them: the
// found rows. A find may select 100,000 rows apart from one another; as the
// model's own ranges each would be a pair of persistent indexes, which the
// model moves on every change to the list and the next keystroke drops
// again, some 150 ms for each such keystroke.
//
// A row is selected when either part holds it. Read the selection through
// selectedRuns(), rowSelected() and anySelected(): the model's own readers
// (selection(), selectedRows(), isSelected()) know of their part alone.
// A change of the found rows is told with selectionChanged() and two empty
// selections: ask selectedRuns() for what is selected.
class ResultsSelection : public QItemSelectionModel {
    Q_OBJECT
public:
    explicit ResultsSelection(QAbstractItemModel* model, QObject* parent = nullptr);

    // Makes the rows (0-based, ascending) the selection, in place of both
    // parts; the current row stays. Nothing changes (and no signal comes)
    // when they are the selection already.
    void selectFoundRows(const std::vector<int>& rows);
    // The same with the rows as runs (Undo's rows brought back).
    void selectFoundRuns(RowRanges rows);
    const RowRanges& foundRows() const { return m_found; }

    // Every selected row, of both parts.
    RowRanges selectedRuns() const;
    bool rowSelected(int row) const;
    bool anySelected() const;
    // Nothing selected, in either part; the current row stays.
    void deselectAll();

    // The row, if found, moves into the model's own part: the selection as
    // a whole stays, and the model's readers now see the row as selected.
    // For what asks them about that one row (the view, on a press).
    void ownRow(int row);

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    void clear() override;
    void reset() override;

private:
    // Moves found rows into the model's own ranges, the selection as a whole
    // unchanged: into its pending part while the found rows are pending
    // (see m_foundPending) and commit is false, else into its committed
    // part. Either way what the model holds pending stays pending.
    void handOver(RowRanges rows, bool commit);
    void foundRowsChanged();
    // QItemSelectionModel::select(), with the model's two parts followed
    // (see m_committed).
    void selectOwn(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command);

    RowRanges m_found;
    // The selection model treats the rows of its last change as pending
    // until a change without the Current flag commits them: a change with
    // it (a Shift+click, Shift+arrow or a drag) replaces them. A find's rows
    // are pending in the same way, until such a change.
    bool m_foundPending = false;
    // The model's own ranges as it keeps them: committed, and the last
    // change, pending, as it was asked for (m_pendingCommand). Moving found
    // rows in keeps the pending change pending by making the two again.
    // A change to the model's rows commits the pending one (m_committed is
    // then taken afresh on the next change); after a change of its layout
    // they are not known (m_known false) until a change commits them.
    QItemSelection m_committed;
    bool m_committedStale = false;
    QItemSelection m_pending;
    QItemSelectionModel::SelectionFlags m_pendingCommand;
    bool m_known = true;
};

} // namespace corvane
