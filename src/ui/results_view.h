#pragma once

#include <QTableView>

namespace corvane {
class AssistiveTechnology;
class ResultsSelection;

// The results list's view. The find bar lies over its bottom while it is
// open: the rows' area then ends above the bar, so that scrolling to a row
// shows it whole and the last rows can be scrolled up into view. The view
// also frames the current row, the match the find bar is on, which the
// keyboard's being in the find field would otherwise leave unmarked among
// the selected rows.
//
// Its selection model is a ResultsSelection, made anew with each model,
// and its rows are drawn selected when either part of that holds them.
// Assistive technology sees the same selection (results_accessibility.h),
// and hears of a change of the found rows as one change within the table
// (through the AssistiveTechnology it is given).
class ResultsView : public QTableView {
    Q_OBJECT
public:
    explicit ResultsView(AssistiveTechnology& assistive, QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    ResultsSelection* rowSelection() const;

    // How many pixels at the bottom of the list something lies over (0:
    // none). The rows stay where they are on screen, as far as the scroll
    // range allows.
    void setCoveredBottom(int pixels);
    int coveredBottom() const { return m_covered; }
    // Whether the current row is framed.
    void setCurrentRowFramed(bool framed);

protected:
    void updateGeometries() override;
    void mousePressEvent(QMouseEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AssistiveTechnology& m_assistive;
    int m_covered = 0;
    bool m_frameCurrent = false;
};

} // namespace corvane
