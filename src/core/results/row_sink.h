#pragma once

#include "core/results/entry_details.h"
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
    // native_path.h), which may carry the entry's details after a NUL
    // (entry_details.h: attachDetails); sinks that keep bytes or details
    // take them as they are, the others get the row's text.
    virtual void appendNativeRow(const std::string& row)
    {
        const std::string_view bytes = detachDetails(row).bytes;
        appendRow(decodeNativePath(bytes.data(), bytes.size()));
    }
    // Drops every row taken so far (a run starts with an empty list).
    virtual void clearRows() = 0;
};

} // namespace corvane
