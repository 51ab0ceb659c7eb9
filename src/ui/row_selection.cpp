#include "ui/row_selection.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

namespace corvane {

QItemSelection rowRanges(const QAbstractItemModel& model, const std::vector<int>& rows)
{
    size_t runs = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        runs += (i == 0 || rows[i] != rows[i - 1] + 1) ? 1 : 0;
    QItemSelection selection;
    selection.reserve(qsizetype(runs));
    const int lastColumn = model.columnCount() - 1;
    size_t i = 0;
    while (i < rows.size()) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1)
            ++j;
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

void selectRows(QItemSelectionModel& selection, const std::vector<int>& rows)
{
    // Replacing one selection of many ranges by another in one step compares
    // every old range with every new one; clearing first and then selecting
    // into an empty selection compares nothing.
    selection.clearSelection();
    if (!rows.empty())
        selection.select(rowRanges(*selection.model(), rows), QItemSelectionModel::Select);
}

} // namespace corvane
