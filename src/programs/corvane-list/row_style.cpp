/*
 * Formats one listed row with its details, appending to out either as tab-separated long text or
 * as one JSON object, chosen by appendStyledRow.
 */
#include "programs/corvane-list/row_style.h"

namespace corvane {

namespace {

void appendNumber(std::string& out, uint64_t value)
{
    out += std::to_string(value);
}

// Size, tab, time, tab, then the name; a missing size or time is "-": size 12 with no time gives
// "12\t-\t" and then the name.
void appendLong(std::string& out, const RowWithDetails& row, LineEnd lineEnd)
{
    const EntryDetails& d = row.details;
    if (d.hasSize())
        appendNumber(out, d.size);
    else
        out.push_back('-');
    out.push_back('\t');
    if (d.hasTime())
        appendIsoTime(out, d.mtime);
    else
        out.push_back('-');
    out.push_back('\t');
    // The name's bytes are copied into the space just grown, with the line end passed along.
    const size_t start = out.size();
    out.resize(start + row.bytes.size());
    copyRowBytes(out.data() + start, row.bytes.data(), row.bytes.size(), lineEnd);
}

void appendJson(std::string& out, const RowWithDetails& row)
{
    const EntryDetails& d = row.details;
    // The archive's path is the row up to the "/" before the inner path.
    const size_t inner = row.innerStart;
    out.append("{\"archive\":");
    // For bytes "a.zip/x/y" with innerStart 6, archive is "a.zip" (the first 5 bytes) and path is
    // "x/y"; an innerStart of 0 gives an empty archive string.
    appendJsonString(out, inner > 0 ? row.bytes.substr(0, inner - 1) : std::string_view());
    out.append(",\"path\":");
    appendJsonString(out, row.bytes.substr(inner));
    out.append(",\"size\":");
    if (d.hasSize())
        appendNumber(out, d.size);
    else
        out.append("null");
    out.append(",\"mtime\":");
    if (d.hasTime()) {
        out.push_back('"');
        appendIsoTime(out, d.mtime);
        out.push_back('"');
    } else {
        out.append("null");
    }
    out.append(",\"kind\":");
    // An unknown kind is written as null, like a missing size or time.
    if (d.kind != EntryKind::Unknown) {
        out.push_back('"');
        out.append(entryKindName(d.kind));
        out.push_back('"');
    } else {
        out.append("null");
    }
    out.push_back('}');
}

} // namespace

void appendStyledRow(std::string& out, RowStyle style, const RowWithDetails& row, LineEnd lineEnd)
{
    // Every style but Json takes the long form.
    if (style == RowStyle::Json)
        appendJson(out, row);
    else
        appendLong(out, row, lineEnd);
}

} // namespace corvane
