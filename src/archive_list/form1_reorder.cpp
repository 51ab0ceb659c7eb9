// Reordering the archive list by dragging an entry over the others, and the
// pointer reset of both lists on mouse movement.
#include "app/form1.h"

#include <QItemSelectionModel>
#include <QTreeView>

namespace {

// Screen rows above and below which the drag reveals the neighbouring entry.
constexpr int RevealAboveRow = 305;
constexpr int RevealBelowRow = 364;

} // namespace

void Form1::ListView1_MouseDown(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&) { DragArmed = true; }

void Form1::ListView1_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint& pos)
{
    if (MousePointer() != PointerHourglass)
        setMousePointer(PointerDefault);
    if (!DragArmed)
        return;

    DragTargetItem = QPersistentModelIndex(m_listView1->indexAt(pos));
    // A source entry removed since it was picked up is no longer valid and
    // carries nothing.
    if (DragTargetItem.isValid() && DragSourceItem.isValid()) {
        const int source = DragSourceItem.row() + 1;
        const int target = DragTargetItem.row() + 1;
        const QString carried = m_archiveList->textAt(source);
        const QString targetText = m_archiveList->textAt(target);
        if (carried != targetText) {
            m_archiveList->setTextAt(source, targetText);
            m_archiveList->setTextAt(target, carried);
            const QModelIndex targetEntry = m_archiveList->index(target - 1);
            m_listView1->selectionModel()->setCurrentIndex(targetEntry, QItemSelectionModel::ClearAndSelect |
                                                                            QItemSelectionModel::Rows);
            DragSourceItem = QPersistentModelIndex(targetEntry);

            const int screenRow = cursorPosition().y();
            if (screenRow < RevealAboveRow && target > 1)
                m_listView1->scrollTo(m_archiveList->index(target - 2));
            else if (screenRow > RevealBelowRow && target + 1 <= m_archiveList->count())
                m_listView1->scrollTo(m_archiveList->index(target));
        }
    }
    DragTargetItem = QPersistentModelIndex();
}

void Form1::ListView1_MouseUp(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&)
{
    DragArmed = false;
    setListView1Pointer(PointerArrow);
}

void Form1::ListView2_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&)
{
    if (MousePointer() != PointerHourglass)
        setMousePointer(PointerDefault);
}
