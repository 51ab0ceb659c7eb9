#include "ui/results_view.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

namespace corvane {

namespace {

constexpr int FrameWidth = 2;

} // namespace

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
