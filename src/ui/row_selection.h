#pragma once

#include <QItemSelection>

#include <vector>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;

namespace corvane {

// The rows as a selection of whole rows, one range per run of neighbours.
QItemSelection rowRanges(const QAbstractItemModel& model, const std::vector<int>& rows);

// Whether the selection is the rows (0-based, ascending) as rowRanges()
// gives them: the same ranges, in the same order.
bool selectionIsRows(const QItemSelectionModel& selection, const std::vector<int>& rows);

// Makes the rows (0-based, ascending) the selection, in place of what was
// selected; nothing changes (and no signal comes) when they are the
// selection already.
void selectRows(QItemSelectionModel& selection, const std::vector<int>& rows);

// The same on the view's selection model, the view repainted once rather
// than told of each range that changed.
void selectRows(QAbstractItemView& view, const std::vector<int>& rows);

} // namespace corvane
