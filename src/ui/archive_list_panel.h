#pragma once

#include <QPersistentModelIndex>
#include <QTreeView>

class QMimeData;

namespace corvane {
class ArchiveListModel;
class Session;

// What the archive list asks of the window it lies in.
class ArchiveListCommands {
public:
    virtual ~ArchiveListCommands() = default;
    // A double-click: the selected entry goes.
    virtual void removeSelectedArchive() = 0;
    // Delete: every selected entry goes.
    virtual void removeSelectedArchives() = 0;
    // Ctrl+A: every entry is selected.
    virtual void selectAllArchives() = 0;
    // Dragged over the list: true accepts (leaves the proposed effect).
    virtual bool acceptsDrop(const QMimeData* mime) = 0;
    virtual void dropOnArchiveList(const QMimeData* mime) = 0;
    // The pointer moved over the list (the window's own pointer resets).
    virtual void archiveListPointerMoved() = 0;
    // The list's pointer while an entry is carried (true), and after.
    virtual void showCarryPointer(bool carrying) = 0;
};

// The archive list on screen: a view of the window's ArchiveListModel (which
// it does not own) that takes its own mouse, key and drop events. Pressing
// on an entry and moving the pointer over the others carries the entry along
// (the entries swap places as it passes); a double-click and Delete remove,
// Ctrl+A selects all, files dropped on the list are added. What changes more
// than the list's order goes to the window's commands.
class ArchiveListPanel : public QTreeView {
    Q_OBJECT
public:
    ArchiveListPanel(ArchiveListModel& entries, Session& session, ArchiveListCommands& commands,
                     QWidget* parent = nullptr);

    // The gesture's steps, as the list's mouse events give them (tests call
    // them too).
    void pressed(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void pointerMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void released(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);

    // Between a press and its release.
    bool reorderArmed() const { return m_reorderArmed; }
    // The entry carried: the one pressed on, then wherever it went.
    const QPersistentModelIndex& reorderSource() const { return m_reorderSource; }
    // The entry under the pointer while a move is handled, none between.
    const QPersistentModelIndex& reorderTarget() const { return m_reorderTarget; }

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    ArchiveListModel& m_entries;
    Session& m_session;
    ArchiveListCommands& m_commands;
    bool m_reorderArmed = false;
    QPersistentModelIndex m_reorderSource;
    QPersistentModelIndex m_reorderTarget;
};

} // namespace corvane
