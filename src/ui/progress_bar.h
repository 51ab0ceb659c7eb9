#pragma once

#include "core/listing/progress_display.h"

#include <QProgressBar>
#include <QString>

namespace corvane {

// The window's progress bar: a QProgressBar that shows its own caption.
class ProgressBarControl : public QProgressBar, public ProgressDisplay {
    Q_OBJECT
public:
    explicit ProgressBarControl(QWidget* parent = nullptr);

    double value() const override { return m_value; }
    void setValue(double value) override;
    QString text() const override { return m_text; }
    void setText(const QString& text) override;

protected:
    // Shows keyboard focus with a frame (the bar takes focus by Tab).
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
    QString m_text;
};

} // namespace corvane
