#pragma once

#include "core/results/entry_details.h"
#include "core/results/row_text.h"

#include <string>

namespace corvane {

// How corvane-list writes each row:
// - Plain: the row alone, as the window saves it.
// - Long: "SIZE<TAB>MTIME<TAB>ROW": the size in bytes, the modification
//   time in ISO 8601 UTC (2024-05-01T12:00:00Z), "-" for either when the
//   listing does not know it, then the row as in Plain.
// - Json: one JSON object per line, {"archive", "path", "size", "mtime",
//   "kind"}: the archive's path and the inner path as strings (bytes that
//   are not UTF-8 as "\udcXX", entry_details.h), the size as a number, the
//   time as an ISO 8601 string, the kind as "file", "link", "folder" or
//   "other"; null for what is unknown.
enum class RowStyle { Plain, Long, Json };

// The line of one row in the Long or Json style, without its line end.
// lineEnd tells how the ROW column of Long is written: control characters
// as "?", unless lines end with NUL bytes (row_text.h); a Json line never
// holds one.
void appendStyledRow(std::string& out, RowStyle style, const RowWithDetails& row, LineEnd lineEnd);

// The Long style's header line, without its line end.
constexpr const char* LongHeader = "SIZE\tMTIME\tROW";

} // namespace corvane
