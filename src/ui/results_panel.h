#pragma once

#include "ui/results_view.h"

namespace corvane {

// What the results list asks of the window it lies in.
class ResultsListCommands {
public:
    virtual ~ResultsListCommands() = default;
    // A double-click: the selected row goes.
    virtual void removeSelectedResult() = 0;
    // Space: the selected rows' check marks turn over.
    virtual void toggleSelectedChecks() = 0;
    // Delete (and any other key the window takes from the list).
    virtual void resultsKeyPressed(int key, Qt::KeyboardModifiers modifiers) = 0;
    // The pointer moved over the list's rows (the window's own pointer resets).
    virtual void resultsListPointerMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                         const QPoint& pos) = 0;
};

// The results list in the window: the view of the rows, taking its own
// pointer moves, double-clicks and the Space and Delete keys, which it hands
// to the window's commands.
class ResultsPanel : public ResultsView {
    Q_OBJECT
public:
    ResultsPanel(ResultsListCommands& commands, AssistiveTechnology& assistive, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    ResultsListCommands& m_commands;
};

} // namespace corvane
