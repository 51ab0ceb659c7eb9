/*
 * Hands the results list's Space and Delete keys, pointer moves and double-clicks to the window's
 * commands; every other event goes on to ResultsView.
 */
#include "ui/results_panel.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace corvane {

ResultsPanel::ResultsPanel(ResultsListCommands& commands, AssistiveTechnology& assistive, QWidget* parent)
    : ResultsView(assistive, parent), m_commands(commands)
{
}

bool ResultsPanel::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Space) {
            m_commands.toggleSelectedChecks();
            // Returning true ends the key here, so the view never handles Space itself.
            return true;
        }
        if (e->key() == Qt::Key_Delete) {
            m_commands.resultsKeyPressed(Qt::Key_Delete, e->modifiers());
            return true;
        }
    }
    return ResultsView::event(event);
}

bool ResultsPanel::viewportEvent(QEvent* event)
{
    // A double-click removes rather than reaching the view.
    if (event->type() == QEvent::MouseMove) {
        auto* e = static_cast<QMouseEvent*>(event);
        // The window hears of the move, and the move still goes on to the view below.
        m_commands.resultsListPointerMoved(e->buttons(), e->modifiers(), e->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonDblClick) {
        m_commands.removeSelectedResult();
        // Consumed here, so the view's own double-click handling never runs.
        return true;
    }
    return ResultsView::viewportEvent(event);
}

} // namespace corvane
