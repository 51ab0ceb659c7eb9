#pragma once

#include "core/listing/progress_display.h"

#include <QString>

#include <cstdint>

namespace corvane {

// The listing's progress as one line on a terminal: "[12/340] /path/a.zip",
// rewritten in place for every archive and wiped at the end. When the
// descriptor is not a terminal (a file, a pipe) nothing is ever written, so
// redirected error output holds only the problem lines.
class TerminalProgress : public ProgressDisplay {
public:
    explicit TerminalProgress(int fd);
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool isTerminal() const { return m_terminal; }

    // Shows archive `index` of `total`.
    void showArchive(int64_t index, int64_t total, const QString& archive);
    // Wipes the line (before another line is written, and at the end).
    void clear();

    // The run's share and caption are kept for the run; the line shows the
    // archive count instead, which says more to someone at a terminal.
    double value() const override { return m_value; }
    void setValue(double value) override { m_value = value; }
    QString text() const override { return m_text; }
    void setText(const QString& text) override { m_text = text; }

private:
    void write(const std::string& bytes);
    int columns() const;

    int m_fd;
    bool m_terminal;
    bool m_shown = false;
    double m_value = 0;
    QString m_text;
};

} // namespace corvane
