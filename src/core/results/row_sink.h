#pragma once

#include "platform/native_path.h"

#include <QString>

#include <string>

namespace corvane {

// Where a listing puts its rows: the window's results store, or the
// command-line lister's output.
class RowSink {
public:
    virtual ~RowSink() = default;
    virtual void appendRow(const QString& row) = 0;
    // The same row given as the file-name bytes it stands for (see
    // native_path.h); sinks that keep bytes take them as they are.
    virtual void appendNativeRow(const std::string& row) { appendRow(decodeNativePath(row)); }
    // Drops every row taken so far (a run starts with an empty list).
    virtual void clearRows() = 0;
};

} // namespace corvane
