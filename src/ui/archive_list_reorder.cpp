// Reordering the archive list by dragging an entry over the others, and the
// pointer reset of both lists on mouse movement.
#include "ui/main_window.h"

#include "platform/platform.h"
#include "platform/session.h"

#include <QItemSelectionModel>
#include <QTreeView>

namespace corvane {

namespace {

// Screen rows above and below which the drag reveals the neighbouring entry.
constexpr int RevealAboveRow = 305;
constexpr int RevealBelowRow = 364;

} // namespace

void MainWindow::archiveListPressed(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint& pos)
{
    // The entry pressed on is the one carried; the drag pointer shows from
    // here until the release.
    m_reorderArmed = true;
    m_reorderSource = QPersistentModelIndex(m_archiveListView->indexAt(pos));
    if (m_reorderSource.isValid())
        setArchiveListPointer(CustomPointer, m_platform.programFolder + QStringLiteral("/drag.ico"));
}

void MainWindow::archiveListPointerMoved(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint& pos)
{
    if (pointer() != BusyPointer)
        setPointer(DefaultPointer);
    if (!m_reorderArmed)
        return;

    m_reorderTarget = QPersistentModelIndex(m_archiveListView->indexAt(pos));
    // A source entry removed since it was picked up is no longer valid and
    // carries nothing.
    if (m_reorderTarget.isValid() && m_reorderSource.isValid()) {
        const int source = m_reorderSource.row() + 1;
        const int target = m_reorderTarget.row() + 1;
        const QString carried = m_archiveList->textAt(source);
        const QString targetText = m_archiveList->textAt(target);
        if (carried != targetText) {
            m_archiveList->setTextAt(source, targetText);
            m_archiveList->setTextAt(target, carried);
            const QModelIndex targetEntry = m_archiveList->index(target - 1);
            m_archiveListView->selectionModel()->setCurrentIndex(targetEntry, QItemSelectionModel::ClearAndSelect |
                                                                                  QItemSelectionModel::Rows);
            m_reorderSource = QPersistentModelIndex(targetEntry);

            const int screenRow = m_platform.session->pointerPosition().y();
            if (screenRow < RevealAboveRow && target > 1)
                m_archiveListView->scrollTo(m_archiveList->index(target - 2));
            else if (screenRow > RevealBelowRow && target + 1 <= m_archiveList->count())
                m_archiveListView->scrollTo(m_archiveList->index(target));
        }
    }
    m_reorderTarget = QPersistentModelIndex();
}

void MainWindow::archiveListReleased(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&)
{
    m_reorderArmed = false;
    setArchiveListPointer(ArrowPointer);
}

void MainWindow::resultsListPointerMoved(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&)
{
    if (pointer() != BusyPointer)
        setPointer(DefaultPointer);
}

} // namespace corvane
