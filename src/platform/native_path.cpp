#include "platform/native_path.h"

namespace corvane {

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when invalid.
size_t validSequenceLength(const unsigned char* s, size_t n, size_t i)
{
    const unsigned char c = s[i];
    if (c < 0x80)
        return 1;
    size_t len = 0;
    uint32_t cp = 0;
    // Lead bytes 0x80 to 0xC1 and 0xF5 and above are refused here, because they can only be
    // continuation bytes or start overlong or out-of-range forms. The checks after the loop refuse
    // overlong three- and four-byte forms. Example: E0 80 80 gives cp 0, which is below 0x800, so
    // 0 is returned.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the buffer is invalid, and its bytes are then mapped one
    // at a time, since continuation bytes are never valid on their own.
    if (i + len > n)
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    // Encoded surrogates are refused, because decoding ED B2 80 as U+DC80 would make encoding turn
    // it back into the single byte 0x80.
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return 0;
    return len;
}

constexpr char16_t ByteOrderMark = 0xFEFF;

// EF BB BF is the UTF-8 form of U+FEFF.
bool startsWithByteOrderMark(const unsigned char* s, size_t length)
{
    return length >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF;
}

} // namespace

size_t validUtf8SequenceLength(const char* bytes, size_t length, size_t at)
{
    return validSequenceLength(reinterpret_cast<const unsigned char*>(bytes), length, at);
}

QString decodeNativePath(const char* bytes, size_t length)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    // Fast path: plain ASCII or valid UTF-8 throughout.
    size_t i = 0;
    bool valid = true;
    while (i < length) {
        const size_t len = validSequenceLength(s, length, i);
        if (len == 0) {
            valid = false;
            break;
        }
        i += len;
    }
    if (valid) {
        // QString::fromUtf8 drops a byte order mark at the start, but in a
        // name it is a character like any other, and is kept.
        if (!startsWithByteOrderMark(s, length))
            return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
        QString out;
        size_t at = 0;
        // Every mark at the start is copied, so the rest handed to fromUtf8 no longer begins with
        // one.
        while (startsWithByteOrderMark(s + at, length - at)) {
            out.append(QChar(ByteOrderMark));
            at += 3;
        }
        out.append(QString::fromUtf8(bytes + at, static_cast<qsizetype>(length - at)));
        return out;
    }

    // At least one byte is invalid. Example: bytes 41 FF 42 give 'A', U+DCFF, 'B', because 0xFF
    // can never be a lead byte.
    QString out;
    out.reserve(static_cast<qsizetype>(length));
    i = 0;
    while (i < length) {
        const size_t len = validSequenceLength(s, length, i);
        if (len == 0) {
            out.append(QChar(static_cast<char16_t>(0xDC00 + s[i])));
            ++i;
        } else {
            if (startsWithByteOrderMark(s + i, len))
                out.append(QChar(ByteOrderMark)); // which fromUtf8 would drop
            else
                out.append(QString::fromUtf8(bytes + i, static_cast<qsizetype>(len)));
            i += len;
        }
    }
    return out;
}

QString decodeNativePath(const std::string& bytes)
{
    return decodeNativePath(bytes.data(), bytes.size());
}

std::string encodeNativePath(const QString& path)
{
    std::string out;
    out.reserve(static_cast<size_t>(path.size()));
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
            continue;
        }
        if (u >= 0xDC80 && u <= 0xDCFF) {
            // A lone low surrogate stands for a raw byte (see decodeNativePath).
            const bool paired = i > 0 && QChar::isHighSurrogate(path.at(i - 1).unicode());
            if (!paired) {
                out.push_back(static_cast<char>(u - 0xDC00));
                continue;
            }
        }
        uint32_t cp = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            cp = QChar::surrogateToUcs4(u, path.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(u)) {
            cp = 0xFFFD;
        }
        // cp is at least 0x80 here, so two bytes is the shortest form. Example: U+00E9 gives
        // 0xC0|3 = C3, then 0x80|0x29 = A9.
        if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace corvane
