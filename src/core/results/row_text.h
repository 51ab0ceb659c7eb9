#pragma once

#include "core/results/entry_details.h"

#include <QString>

#include <cstddef>
#include <string>

namespace corvane {

// How each line of a text of rows ends: CR LF (the window's files and the
// clipboard), LF (the usual end on Linux), or a NUL byte (for names that hold
// a newline).
enum class LineEnd { CrLf, Lf, Nul };

// The bytes that end a line, and how many they are.
const char* lineEndBytes(LineEnd lineEnd);
size_t lineEndSize(LineEnd lineEnd);

// ---- a row as text ----
//
// A row is a file name, and a file name may hold any character but "/" and
// NUL: a CR or LF inside an archive entry's name would split one row into
// two lines of a saved file or of the clipboard, a TAB would shift the
// clipboard's columns, an ESC would reach a terminal. So wherever a row is
// shown, saved or copied as a line, each control character (U+0000..U+001F
// and U+007F) is written as "?", as a code page writes a character it cannot
// hold. Every other character is kept, and so is every byte of a name that is
// not UTF-8. The results store keeps the row as it is; only its text changes.
//
// On bytes the rule is the same: UTF-8 never uses the bytes 0x00..0x1F and
// 0x7F inside a longer character, so each of them is one control character.
//
// Rows ended by NUL bytes are the one exception: they are written raw, for a
// reader that splits on NUL (a name cannot hold a NUL).

// Whether a character (or a byte of a name) is written as "?".
constexpr bool isControlCharacter(char32_t c)
{
    return c < 0x20 || c == 0x7F;
}

// What a control character becomes.
constexpr char ControlReplacement = '?';

// The text of a row as shown and copied: its control characters as "?".
QString rowText(const QString& row);

// The same rule on the bytes of a row, in place.
void replaceControlBytes(char* data, size_t size);

// Whether rows ending with this line end keep their bytes raw.
constexpr bool rowsKeptRaw(LineEnd lineEnd)
{
    return lineEnd == LineEnd::Nul;
}

// Copies a row's bytes to out as the bytes of a line (control bytes as "?"
// unless the line end keeps rows raw); out has room for size bytes.
void copyRowBytes(char* out, const char* data, size_t size, LineEnd lineEnd);

// Appends a row's bytes as one line, its line end included.
void appendRowLine(std::string& out, const char* data, size_t size, LineEnd lineEnd);

// A row's tooltip, as rich text (a row may hold "<" and "&", and a plain
// text that starts like a tag would be read as rich text): the shown row in
// full, then "Size: 1,234 bytes (1.2 KiB)" and "Modified: YYYY-MM-DD
// hh:mm:ss" in local time, each "unknown" where the details do not say.
// Built when asked, from the stored row and details.
QString rowToolTip(const QString& shownRow, const EntryDetails& details);
// The size line and the time line of that tooltip, as plain text.
QString rowSizeText(const EntryDetails& details);
QString rowTimeText(const EntryDetails& details);

} // namespace corvane
