#pragma once

#include <QString>

namespace corvane {

// What the listing run and its archiver wait show of their progress: a value
// (the share of archives reached, in percent; it may go beyond 100) and a
// caption. The window shows them on its progress bar; the command-line lister
// on a terminal line.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual double value() const = 0;
    virtual void setValue(double value) = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

} // namespace corvane
