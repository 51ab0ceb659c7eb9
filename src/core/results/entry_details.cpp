/*
 * Packs a row's entry details into a flag byte plus base-128 numbers, appends them to a row after
 * a NUL and splits them off again. It also writes details as text: ISO 8601 UTC times, kind names
 * and JSON strings. attachDetails writes a NUL, the packDetails bytes and then the inner start as
 * its own number, and detachDetails finds the first NUL and reads that same layout back, so the
 * two must change together. Times go through zig-zag so negative ones stay short, and
 * appendIsoTime turns seconds into a civil date and clock time with integer arithmetic only.
 */
#include "core/results/entry_details.h"
#include "core/results/varint.h"

#include "platform/native_path.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

// The low three bits carry the EntryKind, whose five values fit in them. Each higher bit marks a
// base-128 number that follows, in the order size, time, inner start.
enum : unsigned char {
    KindBits = 0x07,
    HasSize = 0x08,
    HasTime = 0x10,
    HasInnerStart = 0x20,
};

// Times before 1970 are negative: zig-zag keeps small magnitudes short.
uint64_t zigZag(int64_t v)
{
    // Maps 0, -1, 1, -2 to 0, 1, 2, 3, so a time near the epoch needs few base-128 bytes.
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

int64_t unZigZag(uint64_t v)
{
    // The inverse mapping: 3 gives 1 ^ -1, which is -2.
    return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1);
}

// The civil date of a day counted from 1970-01-01 (proleptic Gregorian).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day)
{
    // Counts from 0000-03-01 so that February, with any leap day, ends the year; 146097 is the
    // number of days in 400 years. Day 0 traces to era 4, dayOfEra 135080, yearOfEra 369,
    // dayOfYear 306 and mp 10, which gives 1970-01-01.
    days += 719468;
    // Floors the division for negative counts, so earlier days fall in the previous era.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

void appendDigits(std::string& out, uint64_t value, int width)
{
    // Twenty digits hold any uint64_t, and the do-while writes "0" for zero. The width pads with
    // leading zeros but never cuts: 7 at width 2 gives "07", while 12345 at width 4 stays "12345".
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int k = n; k < width; ++k)
        out.push_back('0');
    while (n > 0)
        out.push_back(digits[--n]);
}

} // namespace

size_t packDetails(char* out, const EntryDetails& details, size_t innerStart)
{
    unsigned char flags = static_cast<unsigned char>(details.kind) & KindBits;
    if (details.hasSize())
        flags |= HasSize;
    if (details.hasTime())
        flags |= HasTime;
    if (innerStart != 0)
        flags |= HasInnerStart;
    size_t n = 0;
    // The flag byte comes first and the numbers follow in the flags' order, which is the order
    // unpackDetails reads them in.
    out[n++] = static_cast<char>(flags);
    if (details.hasSize())
        n += putVarint(out + n, details.size);
    if (details.hasTime())
        n += putVarint(out + n, zigZag(details.mtime));
    if (innerStart != 0)
        n += putVarint(out + n, innerStart);
    return n;
}

EntryDetails unpackDetails(const char*& from, size_t* innerStart)
{
    const unsigned char first = static_cast<unsigned char>(*from);
    const auto flags = static_cast<unsigned char>(*from++);
    EntryDetails d;
    const unsigned kind = flags & KindBits;
    // Kind values 5 to 7 map to Unknown.
    d.kind = kind <= static_cast<unsigned>(EntryKind::Other) ? static_cast<EntryKind>(kind) : EntryKind::Unknown;
    if (flags & HasSize)
        d.size = getVarint(from);
    if (flags & HasTime)
        d.mtime = unZigZag(getVarint(from));
    const size_t start = (first & HasInnerStart) ? static_cast<size_t>(getVarint(from)) : 0;
    if (innerStart)
        *innerStart = start;
    return d;
}

void attachDetails(std::string& row, const EntryDetails& details, size_t innerStart)
{
    // Room for one NUL, the packed details at their largest, and up to 10 bytes for the inner
    // start as a 64-bit base-128 number.
    char packed[1 + MaxPackedDetails + 10];
    size_t n = 0;
    packed[n++] = '\0';
    // Packed with no inner start, so its flag stays clear. The inner start is then written by its
    // own call, whether or not it is 0, and detachDetails reads it from there.
    n += packDetails(packed + n, details);
    n += putVarint(packed + n, innerStart);
    row.append(packed, n);
}

RowWithDetails detachDetails(std::string_view row)
{
    RowWithDetails r;
    const size_t nul = row.find('\0');
    if (nul == std::string_view::npos) {
        r.bytes = row;
        return r;
    }
    r.bytes = row.substr(0, nul);
    // The packed part is read only as far as it goes: a row cut short keeps
    // its bytes and gets no details.
    const size_t rest = row.size() - nul - 1;
    if (rest == 0)
        return r;
    // Zero-filled and copied no further than its own size, so a packed part cut short is read as
    // zeros up to the buffer's end rather than past the row.
    char buffer[1 + MaxPackedDetails + 10] = {};
    std::memcpy(buffer, row.data() + nul + 1, std::min(rest, sizeof buffer));
    const char* at = buffer;
    r.details = unpackDetails(at);
    r.innerStart = static_cast<size_t>(getVarint(at));
    // An inner start beyond the row's bytes is taken as not told.
    if (r.innerStart > r.bytes.size())
        r.innerStart = 0;
    r.hasDetails = true;
    return r;
}

void appendIsoTime(std::string& out, int64_t secondsSinceEpoch)
{
    // Division truncates toward zero, so a negative remainder moves to the previous day: -1
    // becomes day -1 at 86399 seconds, which is "1969-12-31T23:59:59Z".
    int64_t days = secondsSinceEpoch / 86400;
    int64_t rest = secondsSinceEpoch % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(days, year, month, day);
    // A negative year prints its magnitude after '-', and year 12345 prints as "+12345".
    if (year < 0) {
        out.push_back('-');
        appendDigits(out, static_cast<uint64_t>(-year), 4);
    } else {
        if (year > 9999)
            out.push_back('+');
        appendDigits(out, static_cast<uint64_t>(year), 4);
    }
    out.push_back('-');
    appendDigits(out, month, 2);
    out.push_back('-');
    appendDigits(out, day, 2);
    out.push_back('T');
    appendDigits(out, static_cast<uint64_t>(rest / 3600), 2);
    out.push_back(':');
    appendDigits(out, static_cast<uint64_t>(rest / 60 % 60), 2);
    out.push_back(':');
    appendDigits(out, static_cast<uint64_t>(rest % 60), 2);
    out.push_back('Z');
}

const char* entryKindName(EntryKind kind)
{
    switch (kind) {
    case EntryKind::File:
        return "file";
    case EntryKind::Folder:
        return "folder";
    case EntryKind::Link:
        return "link";
    case EntryKind::Other:
        return "other";
    case EntryKind::Unknown:
        break;
    }
    return "";
}

void appendJsonString(std::string& out, std::string_view bytes)
{
    static const char Hex[] = "0123456789abcdef";
    out.push_back('"');
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const size_t len = validUtf8SequenceLength(bytes.data(), n, i);
        if (len == 0) {
            // A byte of a name that is not UTF-8.
            out.append("\\udc");
            out.push_back(Hex[c >> 4]);
            out.push_back(Hex[c & 0xF]);
            ++i;
            continue;
        }
        // Multi-byte sequences are copied unescaped, as JSON allows.
        if (len > 1) {
            out.append(bytes.data() + i, len);
            i += len;
            continue;
        }
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out.append("\\u00");
                out.push_back(Hex[c >> 4]);
                out.push_back(Hex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
        ++i;
    }
    out.push_back('"');
}

} // namespace corvane
