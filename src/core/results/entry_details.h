#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

// What a row's entry is, where its source tells.
enum class EntryKind : uint8_t { Unknown, File, Folder, Link, Other };

// A row's entry beyond its name: its size, its modification time and its
// kind, each "unknown" where the source does not give it (a bzip2 stream
// records no size, an ar member may record no time).
struct EntryDetails {
    static constexpr uint64_t UnknownSize = UINT64_MAX;
    static constexpr int64_t UnknownTime = INT64_MIN;

    uint64_t size = UnknownSize; // bytes (a link: its target's length, as lstat gives it)
    int64_t mtime = UnknownTime; // seconds since the epoch, UTC
    EntryKind kind = EntryKind::Unknown;

    bool hasSize() const { return size != UnknownSize; }
    bool hasTime() const { return mtime != UnknownTime; }
    bool operator==(const EntryDetails& o) const { return size == o.size && mtime == o.mtime && kind == o.kind; }
    bool operator!=(const EntryDetails& o) const { return !(*this == o); }
};

// ---- packed details ----
//
// Details are kept packed: a byte of flags (the kind, and whether a size, a
// time and an inner start follow), then the size as a base-128 number, the
// time as a zig-zag base-128 number and where the row's inner path begins
// (see below) as a base-128 number, each only when known. A row without
// details takes one byte; a file of some kilobytes with a time of these
// years, nine; its inner start, one more for an archive path shorter than
// 128 bytes.
constexpr size_t MaxPackedDetails = 1 + 10 + 10 + 10;
// Writes the details (and the inner start, when not 0) to out (room for
// MaxPackedDetails bytes); gives how many bytes it wrote.
size_t packDetails(char* out, const EntryDetails& details, size_t innerStart = 0);
// Reads packed details at from and moves from past them; the inner start
// (0 when none was packed) goes to innerStart when given.
EntryDetails unpackDetails(const char*& from, size_t* innerStart = nullptr);

// ---- a row on its way to a row sink ----
//
// The readers of an index and the walk of an extracted tree hand each row to
// the row sink (RowSink::appendNativeRow) as its file-name bytes followed by
// a NUL, which no file name holds, and then the entry's details packed and
// where the inner path begins (the bytes of "ARCHIVE/" before it). So the
// rows keep their one form (a byte string) on every way they go, through
// whatever holds them on the way; a sink that wants only the row takes the
// bytes before the NUL.
void attachDetails(std::string& row, const EntryDetails& details, size_t innerStart);

struct RowWithDetails {
    std::string_view bytes; // the row's own bytes
    EntryDetails details;   // all unknown for a row that came without
    size_t innerStart = 0;  // where the inner path begins in bytes; 0 when not told
    bool hasDetails = false;
};
// Parts a row as attachDetails made it (a row without a NUL has no details).
RowWithDetails detachDetails(std::string_view row);

// ---- details as text ----

// A time as ISO 8601 in UTC, "2024-05-01T12:00:00Z" (years before 0 or after
// 9999 with a sign and at least four digits); appended to out.
void appendIsoTime(std::string& out, int64_t secondsSinceEpoch);

// The kind's name: "file", "folder", "link", "other", or "" when unknown.
const char* entryKindName(EntryKind kind);

// Appends bytes as a JSON string, quotes included: valid UTF-8 as it is
// (with '"', '\\' and control characters escaped, DEL too), and each byte
// that is not part of valid UTF-8 (see native_path.h) as the escape "\udcXX"
// of the lone surrogate U+DC00 + byte, as Python's surrogateescape reads it.
// The result is always valid JSON; os.fsencode() of the string in Python
// gives the bytes back.
void appendJsonString(std::string& out, std::string_view bytes);

} // namespace corvane
