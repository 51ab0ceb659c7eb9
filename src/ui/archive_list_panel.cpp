/*
 * Turns mouse events on the list's viewport into a press, move and release gesture that carries an
 * entry by swapping its text with each entry the pointer passes. It also sends Delete, Ctrl+A,
 * double-clicks and drops to the window's ArchiveListCommands. pressed arms the gesture and
 * records the source as a persistent index, pointerMoved swaps entries and moves the source along
 * with the carried text, and released disarms the gesture. The model, session and commands are
 * held by reference, so each must outlive the panel.
 */
#include "ui/archive_list_panel.h"

#include "core/archive_list/archive_list_model.h"
#include "platform/session.h"

#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace corvane {

namespace {

// Screen rows above and below which the drag reveals the neighbouring entry.
constexpr int RevealAboveRow = 305;
constexpr int RevealBelowRow = 364;

} // namespace

ArchiveListPanel::ArchiveListPanel(ArchiveListModel& entries, Session& session, ArchiveListCommands& commands,
                                   QWidget* parent)
    : QTreeView(parent), m_entries(entries), m_session(session), m_commands(commands)
{
    setModel(&entries);
}

void ArchiveListPanel::pressed(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint& pos)
{
    // The entry pressed on is the one carried; the drag pointer shows from
    // here until the release.
    m_reorderArmed = true;
    m_reorderSource = QPersistentModelIndex(indexAt(pos));
    if (m_reorderSource.isValid())
        m_commands.showCarryPointer(true);
}

void ArchiveListPanel::pointerMoved(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint& pos)
{
    m_commands.archiveListPointerMoved();
    if (!m_reorderArmed)
        return;

    m_reorderTarget = QPersistentModelIndex(indexAt(pos));
    // A source entry removed since it was picked up is no longer valid and
    // carries nothing.
    if (m_reorderTarget.isValid() && m_reorderSource.isValid()) {
        // The model's text positions are 1-based while index() is 0-based. For example, pressing
        // row 0 and moving over row 2 gives source 1 and target 3, swaps the texts at positions 1
        // and 3, and makes row 2 (index target - 1) current.
        const int source = m_reorderSource.row() + 1;
        const int target = m_reorderTarget.row() + 1;
        const QString carried = m_entries.textAt(source);
        const QString targetText = m_entries.textAt(target);
        // Equal texts leave nothing to swap, which also covers the pointer still being over the
        // carried entry itself.
        if (carried != targetText) {
            m_entries.setTextAt(source, targetText);
            m_entries.setTextAt(target, carried);
            const QModelIndex targetEntry = m_entries.index(target - 1);
            selectionModel()->setCurrentIndex(targetEntry,
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The source follows the carried text, so the next move swaps from its new place.
            m_reorderSource = QPersistentModelIndex(targetEntry);

            // This is the pointer's screen position from the session, not pos, which is relative
            // to the viewport, so it is compared against fixed screen rows.
            const int screenRow = m_session.pointerPosition().y();
            // Near the top, the entry above the target (row target - 2) is scrolled into view;
            // near the bottom, the entry below it (row target) is, but only when such an entry
            // exists.
            if (screenRow < RevealAboveRow && target > 1)
                scrollTo(m_entries.index(target - 2));
            else if (screenRow > RevealBelowRow && target + 1 <= m_entries.count())
                scrollTo(m_entries.index(target));
        }
    }
    // Cleared so that no target is held between moves.
    m_reorderTarget = QPersistentModelIndex();
}

void ArchiveListPanel::released(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&)
{
    m_reorderArmed = false;
    m_commands.showCarryPointer(false);
}

bool ArchiveListPanel::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Delete) {
            m_commands.removeSelectedArchives();
            return true;
        }
        if (e->matches(QKeySequence::SelectAll)) {
            m_commands.selectAllArchives();
            return true;
        }
    }
    return QTreeView::event(event);
}

bool ArchiveListPanel::viewportEvent(QEvent* event)
{
    // The list's own handling comes after the gesture's steps, and not at
    // all for a double-click or a drop, which are the window's.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        pressed(e->buttons(), e->modifiers(), e->position().toPoint());
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        pointerMoved(e->buttons(), e->modifiers(), e->position().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        // The release passes the button that was released, not the buttons still held.
        released(e->button(), e->modifiers(), e->position().toPoint());
        break;
    }
    case QEvent::MouseButtonDblClick:
        // Returning true keeps the tree view from handling the double-click.
        m_commands.removeSelectedArchive();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Both entering and moving ask again; returning true keeps the tree view's own drag
        // handling out.
        if (m_commands.acceptsDrop(e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!m_commands.acceptsDrop(e->mimeData())) {
            e->ignore();
            return true;
        }
        // The drop is accepted before the window acts on its data.
        e->acceptProposedAction();
        m_commands.dropOnArchiveList(e->mimeData());
        return true;
    }
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

} // namespace corvane
