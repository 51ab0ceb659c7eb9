#pragma once

#include <QString>

#include <string>

namespace corvane {

// File names on Linux are bytes. Corvane keeps paths as QString everywhere
// and converts at the system boundary with a lossless mapping: valid UTF-8 is
// decoded as usual, every byte that is not part of valid UTF-8 becomes the
// lone surrogate U+DC00 + byte (shown as a replacement mark), and encoding
// turns those back into the original byte. So a name that is not valid UTF-8
// can still be walked, listed, written and deleted.
QString decodeNativePath(const std::string& bytes);
QString decodeNativePath(const char* bytes, size_t length);
std::string encodeNativePath(const QString& path);

// The length of the valid UTF-8 sequence that begins at bytes[at] (1 to 4),
// or 0 when the byte there is not part of valid UTF-8 and so stands for
// itself in the mapping above.
size_t validUtf8SequenceLength(const char* bytes, size_t length, size_t at);

} // namespace corvane
