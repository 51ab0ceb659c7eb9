#include "ui/results_view.h"

#include "platform/assistive_technology.h"
#include "ui/results_accessibility.h"
#include "ui/results_selection.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>

namespace corvane {

namespace {

constexpr int FrameWidth = 2;

// Draws the found rows as selected: the view asks the selection model's own
// ranges alone, which do not hold them.
class FoundRowsDelegate : public QStyledItemDelegate {
public:
    explicit FoundRowsDelegate(const ResultsView* view)
        : QStyledItemDelegate(const_cast<ResultsView*>(view)), m_view(view)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ResultsSelection* rows = m_view->rowSelection();
        if (rows && !option.state.testFlag(QStyle::State_Selected) && rows->foundRows().contains(index.row())) {
            QStyleOptionViewItem selected(option);
            selected.state |= QStyle::State_Selected;
            QStyledItemDelegate::paint(painter, selected, index);
            return;
        }
        QStyledItemDelegate::paint(painter, option, index);
    }

private:
    const ResultsView* m_view;
};

} // namespace

// The list's interface factory goes in before the table is made, which
// may already be asked for its interface.
ResultsView::ResultsView(AssistiveTechnology& assistive, QWidget* parent)
    : QTableView((installResultsAccessibility(), parent)), m_assistive(assistive)
{
}

void ResultsView::setModel(QAbstractItemModel* model)
{
    QItemSelectionModel* plain = selectionModel();
    QTableView::setModel(model);
    QItemSelectionModel* made = selectionModel();
    if (model)
        setSelectionModel(new ResultsSelection(model, this));
    // The selection models the table made, or the one before, go.
    if (made != selectionModel())
        delete made;
    if (plain != made && plain != selectionModel())
        delete plain;
    if (!dynamic_cast<FoundRowsDelegate*>(itemDelegate()))
        setItemDelegate(new FoundRowsDelegate(this));
}

ResultsSelection* ResultsView::rowSelection() const
{
    return qobject_cast<ResultsSelection*>(selectionModel());
}

void ResultsView::mousePressEvent(QMouseEvent* event)
{
    // The view asks the selection model's own ranges whether the row pressed
    // is selected: a press on a selected row keeps the selection (for the
    // context menu, or until the release), Ctrl+press deselects it. A found
    // row moves into those ranges first. Shift+press extends from the anchor
    // and asks nothing.
    ResultsSelection* rows = rowSelection();
    if (rows && !event->modifiers().testFlag(Qt::ShiftModifier)) {
        const QModelIndex pressed = indexAt(event->position().toPoint());
        if (pressed.isValid())
            rows->ownRow(pressed.row());
    }
    QTableView::mousePressEvent(event);
}

void ResultsView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The found rows changed (see ResultsSelection): the rows on screen are
    // all the change can have touched. Assistive technology hears of it as
    // one change within the table, however many rows it touched: the cells
    // tell which are selected.
    if (selected.isEmpty() && deselected.isEmpty()) {
        viewport()->update();
        m_assistive.tell(this, AssistiveTechnology::Change::SelectionWithin);
    }
    QTableView::selectionChanged(selected, deselected);
}

void ResultsView::setCoveredBottom(int pixels)
{
    pixels = std::max(0, pixels);
    if (pixels == m_covered)
        return;
    m_covered = pixels;
    updateGeometries();
}

void ResultsView::updateGeometries()
{
    // The table sets the viewport's margins to its headers' room, with none
    // at the bottom, then works out the scroll range for the viewport that
    // leaves. A bottom margin set here shrinks the viewport; its resize
    // brings the table back here, where the table's own work is held off
    // until its outer call, which then reckons with the smaller viewport.
    QTableView::updateGeometries();
    QMargins margins = viewportMargins();
    if (margins.bottom() != m_covered) {
        margins.setBottom(m_covered);
        setViewportMargins(margins);
    }
}

void ResultsView::setCurrentRowFramed(bool framed)
{
    if (framed == m_frameCurrent)
        return;
    m_frameCurrent = framed;
    viewport()->update();
}

void ResultsView::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!m_frameCurrent || !current.isValid())
        return;
    const QRect row = visualRect(current);
    if (row.isEmpty() || !row.intersects(event->rect()))
        return;
    // A frame in the text's colour, which shows over the selection's too.
    QPainter painter(viewport());
    const QColor colour = palette().color(QPalette::Text);
    painter.fillRect(QRect(row.left(), row.top(), row.width(), FrameWidth), colour);
    painter.fillRect(QRect(row.left(), row.bottom() + 1 - FrameWidth, row.width(), FrameWidth), colour);
    painter.fillRect(QRect(row.left(), row.top(), FrameWidth, row.height()), colour);
    painter.fillRect(QRect(row.right() + 1 - FrameWidth, row.top(), FrameWidth, row.height()), colour);
}

} // namespace corvane
