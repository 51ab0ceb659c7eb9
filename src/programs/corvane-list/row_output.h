#pragma once

#include "core/results/row_sink.h"

#include <QString>

#include <functional>

namespace corvane {

// Where corvane-list writes its rows: standard output or a file. Rows are
// written as they arrive (buffered), each as the exact bytes of the name it
// stands for. A write that fails is told once through onFailure; the rows
// after it are dropped, and the caller stops the run.
class RowOutput : public RowSink {
public:
    std::function<void(const QString& description)> onFailure;

    bool failed() const { return m_failed; }
    // The reader of a pipe went away (corvane-list ... | head): the rows
    // are no longer wanted, which is no problem to report.
    bool readerGone() const { return m_readerGone; }

    // Sends out what is buffered (after each archive, so the rows of a long
    // run appear archive by archive).
    virtual void flush() = 0;
    // The listing is over: everything goes out (a file takes its place).
    virtual void finish() = 0;
    // The listing was stopped: a file is left as it was.
    virtual void abandon() = 0;

protected:
    void fail(const QString& description, bool readerGone = false)
    {
        if (m_failed)
            return;
        m_failed = true;
        m_readerGone = readerGone;
        if (onFailure)
            onFailure(description);
    }

private:
    bool m_failed = false;
    bool m_readerGone = false;
};

} // namespace corvane
