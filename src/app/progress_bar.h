#pragma once

#include <QProgressBar>
#include <QString>

// What the listing run and its wait need of a progress bar: a value that may
// go beyond 100 (shown as a full bar) and a caption shown on the bar.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual double value() const = 0;
    virtual void setValue(double value) = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

// The window's progress bar: a QProgressBar that shows its own caption.
class ProgressBarControl : public QProgressBar, public ProgressDisplay {
    Q_OBJECT
public:
    explicit ProgressBarControl(QWidget* parent = nullptr);

    double value() const override { return m_value; }
    void setValue(double value) override;
    QString text() const override { return m_text; }
    void setText(const QString& text) override;

private:
    double m_value = 0;
    QString m_text;
};
