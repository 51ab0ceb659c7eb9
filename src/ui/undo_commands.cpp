// Undo (Ctrl+Z): the removals from the archive list and the results list
// are kept, newest first, and brought back where they were.
#include "ui/main_window.h"

#include <QItemSelectionModel>
#include <QTableView>
#include <QTreeView>

namespace corvane {

void MainWindow::keepResultsRemoval(const std::vector<ResultsStore::PositionRange>& runs)
{
    UndoStep step;
    step.results = true;
    for (const ResultsStore::PositionRange& run : runs) {
        const size_t room = MaxUndoBytes > step.bytes ? MaxUndoBytes - step.bytes : 0;
        ResultsStore::KeptRows kept = m_results->keepRows(run.first, run.last, room);
        if (kept.count() == 0) {
            // Too large to keep: the older removals would now go back in the
            // wrong places.
            forgetUndo(true);
            return;
        }
        step.bytes += kept.bytes();
        step.rows.push_back(std::move(kept));
    }
    pushUndo(std::move(step));
}

void MainWindow::keepArchivesRemoval(const std::vector<int>& positions)
{
    UndoStep step;
    for (int position : positions) {
        KeptArchive kept{position, m_archiveList->textAt(position), m_archiveList->outcomeAt(position)};
        step.bytes += sizeof kept + static_cast<size_t>(kept.path.size()) * 2 +
                      static_cast<size_t>(kept.outcome.reason.size()) * 2;
        step.archives.push_back(std::move(kept));
    }
    if (step.bytes > MaxUndoBytes) {
        forgetUndo(false);
        return;
    }
    pushUndo(std::move(step));
}

void MainWindow::pushUndo(UndoStep step)
{
    if (step.rows.empty() && step.archives.empty())
        return;
    m_undo.push_back(std::move(step));
    size_t total = 0;
    for (const UndoStep& s : m_undo)
        total += s.bytes;
    while (m_undo.size() > MaxUndoLevels || total > MaxUndoBytes) {
        total -= m_undo.front().bytes;
        m_undo.pop_front();
    }
    refreshMenuStates();
}

void MainWindow::forgetUndo(bool results)
{
    for (auto it = m_undo.begin(); it != m_undo.end();) {
        if (it->results == results)
            it = m_undo.erase(it);
        else
            ++it;
    }
    refreshMenuStates();
}

void MainWindow::undoRemoval()
{
    // Like the removals, undo leaves the lists alone while a long command
    // is at work.
    if (pointer() == BusyPointer || m_undo.empty())
        return;
    UndoStep step = std::move(m_undo.back());
    m_undo.pop_back();
    refreshMenuStates();
    if (step.results) {
        // In order of place: each run goes back before the rows that followed
        // it, after the runs above it are back, so a run's place stays put
        // while the ones after it go in.
        std::vector<RowRanges::Run> back;
        back.reserve(step.rows.size());
        int countAfter = m_results->count();
        for (const ResultsStore::KeptRows& rows : step.rows) {
            countAfter += rows.count();
            const int first = std::min(rows.first, countAfter - rows.count() + 1) - 1;
            back.push_back({first, first + rows.count() - 1});
        }
        m_results->insertKeptRuns(step.rows);
        // The rows brought back are the selected ones, ready for another
        // Delete, and in view. They are selected as the find bar selects
        // rows, beside the selection model's ranges: as its ranges, 100,000
        // runs cost a persistent index pair each, and the view works out
        // the screen area of each.
        const int top = back.empty() ? -1 : back.front().first;
        resultsSelection().selectFoundRuns(RowRanges::fromRuns(std::move(back)));
        if (top >= 0) {
            const QModelIndex first = m_results->index(top);
            m_resultsView->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
            m_resultsView->scrollTo(first);
        }
        return;
    }
    QItemSelectionModel* selection = m_archiveListView->selectionModel();
    int last = 0;
    for (const KeptArchive& kept : step.archives) {
        m_archiveList->insertAt(kept.position, kept.path, kept.outcome);
        last = std::min(kept.position, m_archiveList->count());
    }
    // The archive list selects one entry at a time: the last one back.
    if (last > 0) {
        const QModelIndex entry = m_archiveList->index(last - 1);
        selection->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_archiveListView->scrollTo(entry);
    }
}

} // namespace corvane
