#include "ui/row_selection.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace corvane {

namespace {

// The index of the last row of the run of neighbours that starts at i.
size_t runEnd(const std::vector<int>& rows, size_t i)
{
    while (i + 1 < rows.size() && rows[i + 1] == rows[i] + 1)
        ++i;
    return i;
}

} // namespace

QItemSelection rowRanges(const QAbstractItemModel& model, const std::vector<int>& rows)
{
    size_t runs = 0;
    for (size_t i = 0; i < rows.size(); i = runEnd(rows, i) + 1)
        ++runs;
    QItemSelection selection;
    selection.reserve(qsizetype(runs));
    const int lastColumn = model.columnCount() - 1;
    size_t i = 0;
    while (i < rows.size()) {
        const size_t j = runEnd(rows, i);
        const QModelIndex top = model.index(rows[i], 0);
        // One index for a range of one cell: each index of a selection is
        // kept as a persistent index, the costly part of a large selection.
        if (i == j && lastColumn == 0)
            selection.append(QItemSelectionRange(top));
        else
            selection.append(QItemSelectionRange(top, model.index(rows[j], lastColumn)));
        i = j + 1;
    }
    return selection;
}

bool selectionIsRows(const QItemSelectionModel& selection, const std::vector<int>& rows)
{
    const int lastColumn = selection.model()->columnCount() - 1;
    size_t i = 0;
    for (const QItemSelectionRange& range : selection.selection()) {
        if (i >= rows.size() || !range.isValid() || range.top() != rows[i] || range.left() != 0 ||
            range.right() != lastColumn)
            return false;
        const size_t j = runEnd(rows, i);
        if (range.bottom() != rows[j])
            return false;
        i = j + 1;
    }
    return i == rows.size();
}

void selectRows(QItemSelectionModel& selection, const std::vector<int>& rows)
{
    // The next keystroke in the find bar often finds the same rows: then
    // there is nothing to do (a check of a few milliseconds for 100,000
    // ranges, against some 60 to drop and make them again).
    if (selectionIsRows(selection, rows))
        return;
    // Replacing one selection of many ranges by another in one step compares
    // every old range with every new one; clearing first and then selecting
    // into an empty selection compares nothing.
    selection.clearSelection();
    if (!rows.empty())
        selection.select(rowRanges(*selection.model(), rows), QItemSelectionModel::Select);
}

void selectRows(QAbstractItemView& view, const std::vector<int>& rows)
{
    // A view that hears of a selection change works out the screen area of
    // every range it lost and gained (QTableView trims each range and so
    // makes and drops two more persistent indexes per range), which for
    // 100,000 ranges takes longer than the change itself. With its updates off it skips
    // that, while the signal still reaches it and every other listener, and
    // turning them on again repaints the whole view once: the rows on screen
    // are all the change can have touched.
    const bool updating = view.updatesEnabled();
    view.setUpdatesEnabled(false);
    selectRows(*view.selectionModel(), rows);
    view.setUpdatesEnabled(updating);
}

} // namespace corvane
