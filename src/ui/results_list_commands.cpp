// The results list's own commands: "Clear List" and the removal of the
// selected row.
#include "ui/main_window.h"

#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "platform/platform.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace corvane {

void MainWindow::clearResults()
{
    // Acts at any time, during a listing run as well: the rows of the archives
    // still to come then start a new list.
    Procedure p(m_errors);
    p.run(ClearResultsStep::Clear, [&] {
        if (results().count() > 0)
            keepResultsRemoval({{1, results().count()}});
        results().clear();
    });
}

void MainWindow::removeSelectedResult()
{
    // A long command is at work: leave the list alone.
    if (pointer() == BusyPointer)
        return;
    if (results().count() == 0)
        return;
    const int position = selectedResultPosition();
    if (position == 0)
        return; // rows but none selected: nothing to remove
    keepResultsRemoval({{position, position}});
    results().removeAt(position);
    // The row that took over as the current one is drawn as such: it is
    // the selected row too, for Delete or the next double-click.
    ResultsSelection& selection = resultsSelection();
    const QModelIndex current = selection.currentIndex();
    if (current.isValid() && !selection.rowSelected(current.row()))
        selection.select(current, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void MainWindow::resultsKeyPressed(int key, Qt::KeyboardModifiers)
{
    if (key != Qt::Key_Delete)
        return;
    removeSelectedResults();
}

} // namespace corvane
