#include "ui/progress_bar.h"

#include <QPainter>
#include <QtMath>

namespace corvane {

ProgressBarControl::ProgressBarControl(QWidget* parent) : QProgressBar(parent)
{
    QProgressBar::setRange(0, 100);
    QProgressBar::setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
}

void ProgressBarControl::setValue(double value)
{
    m_value = value;
    // Values past the end show a full bar; below the start an empty one.
    const int shown = value >= 100.0 ? 100 : (value <= 0.0 ? 0 : static_cast<int>(value));
    QProgressBar::setValue(shown);
}

void ProgressBarControl::setText(const QString& text)
{
    m_text = text;
    // "%" starts a placeholder in the bar's format; keep it literal.
    QString format = text;
    format.replace(QLatin1Char('%'), QStringLiteral("%%"));
    setFormat(format);
}

void ProgressBarControl::paintEvent(QPaintEvent* event)
{
    QProgressBar::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

} // namespace corvane
