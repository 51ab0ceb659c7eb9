#pragma once

#include <QString>

namespace corvane {

// Where a listing puts its rows: the window's results store, or the
// command-line lister's output.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void appendRow(const QString& row) = 0;
    // Drops every row taken so far (a run starts with an empty list).
    virtual void clearRows() = 0;
};

} // namespace corvane
