// The checks a tar passes before its index is trusted. The archiver and
// libarchive read the same headers, but part ways on the header kinds and
// fields below; each check names the archiver's behaviour it protects.
#include "core/index/tar_structure.h"

#include "core/index/archive_signature.h"
#include "core/index/index_tree.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace corvane {

namespace {

constexpr uint64_t Block = 512;

bool isZeros(const char* p, uint64_t size)
{
    for (uint64_t i = 0; i < size; ++i)
        if (p[i] != '\0')
            return false;
    return true;
}

// A size field: octal digits (led by blanks, ended by a blank or NUL), or a
// big-endian number behind a 0x80 byte (GNU's base-256 form).
std::optional<uint64_t> sizeField(const char* field)
{
    if (static_cast<unsigned char>(field[0]) == 0x80) {
        uint64_t value = 0;
        for (int i = 1; i < 12; ++i) {
            if (value >> 56 != 0)
                return std::nullopt;
            value = value << 8 | static_cast<unsigned char>(field[i]);
        }
        return value;
    }
    int i = 0;
    while (i < 12 && field[i] == ' ')
        ++i;
    uint64_t value = 0;
    int digits = 0;
    for (; i < 12 && field[i] >= '0' && field[i] <= '7'; ++i, ++digits)
        value = value * 8 + static_cast<uint64_t>(field[i] - '0');
    for (; i < 12; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return std::nullopt;
    if (digits == 0)
        return std::nullopt;
    return value;
}

std::string fieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

// A numeric field the archiver reads as octal only: digits (led by blanks,
// ended by a blank or NUL), or nothing but NULs where a field may be left
// out. The archiver reports "Headers Error" for a mode, time or device
// number in another form (GNU's base-256 included) and stops there;
// libarchive reads on.
bool isOctalField(const char* field, size_t size, bool mayBeEmpty)
{
    if (mayBeEmpty && isZeros(field, size))
        return true;
    size_t i = 0;
    while (i < size && field[i] == ' ')
        ++i;
    size_t digits = 0;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i)
        ++digits;
    for (; i < size; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return false;
    return digits > 0;
}

bool numericFieldsAreOctal(const char* header)
{
    return isOctalField(header + 100, 8, false) && isOctalField(header + 136, 12, false) &&
           isOctalField(header + 329, 8, true) && isOctalField(header + 337, 8, true);
}

// GNU keeps times, the sparse map and the like where POSIX keeps the name's
// prefix; the archiver still reads a prefix there when the bytes are not
// zero (an incremental archive's times become a folder above the name),
// libarchive never does. So a GNU header must hold zeros there.
bool gnuPrefixIsEmpty(const char* header)
{
    const bool gnu = std::memcmp(header + 257, "ustar  \0", 8) == 0;
    return !gnu || isZeros(header + 345, 155);
}

// The header kinds both read alike: a file ("0", or NUL in old archives), a
// symbolic link ("2"), a folder ("5"), and GNU's long name ("L") and long
// link target ("K") that apply to the next header. Hard links, devices and
// fifos, contiguous files ("7"), pax headers ("x", "g"), and GNU's volume
// labels ("V": the archiver lists the label as an entry), multi-volume
// parts ("M"), sparse files ("S"), dump folders ("D") and the rest are read
// otherwise, or not at all.
bool isPlainKind(char kind)
{
    return kind == '0' || kind == '\0' || kind == '2' || kind == '5' || kind == 'L' || kind == 'K';
}

} // namespace

namespace {

// A tar's bytes, wherever they are.
struct TarBytes {
    const char* bytes;
    uint64_t length;

    const char* data() const { return bytes; }
    bool holds(uint64_t offset, uint64_t count) const { return offset <= length && count <= length - offset; }
};

} // namespace

std::optional<size_t> plainTarEntryCount(const MappedFile& file)
{
    if (!file.isValid())
        return std::nullopt;
    return plainTarEntryCount(file.data(), file.size());
}

std::optional<size_t> plainTarEntryCount(const char* bytes, uint64_t size)
{
    const TarBytes tar{bytes, size};
    size_t entries = 0;
    std::string longName;
    bool hasLongName = false;
    bool hasLongLink = false;
    for (uint64_t pos = 0;;) {
        // The end: a block of zeros, a second one after it, and nothing but
        // zeros to the file's end. Without them the archiver reports an
        // unexpected end, or data after the archive.
        if (!tar.holds(pos, Block))
            return std::nullopt;
        const char* h = tar.data() + pos;
        if (isZeros(h, Block)) {
            if (hasLongName || hasLongLink || !tar.holds(pos + Block, Block) || !isZeros(h + Block, size - pos - Block))
                return std::nullopt;
            return entries;
        }
        const char kind = h[156];
        if (!isTarHeader(h) || !gnuPrefixIsEmpty(h) || !isPlainKind(kind) || !numericFieldsAreOctal(h))
            return std::nullopt;
        const std::optional<uint64_t> dataSize = sizeField(h + 124);
        if (!dataSize || *dataSize > size)
            return std::nullopt;
        const uint64_t data = pos + Block;
        const uint64_t next = data + (*dataSize + Block - 1) / Block * Block;
        if (next > size)
            return std::nullopt;
        if (kind == 'L' || kind == 'K') {
            bool& seen = kind == 'L' ? hasLongName : hasLongLink;
            if (seen || *dataSize == 0)
                return std::nullopt;
            seen = true;
            if (kind == 'L')
                longName = fieldText(tar.data() + data, *dataSize);
            pos = next;
            continue;
        }
        std::string name;
        if (hasLongName) {
            name = longName;
        } else {
            name = fieldText(h, 100);
            const std::string prefix =
                std::memcmp(h + 257, "ustar\0", 6) == 0 ? fieldText(h + 345, 155) : std::string();
            if (!prefix.empty())
                name = prefix + '/' + name;
        }
        const bool folder = kind == '5';
        // A folder or a link holds no data; one that says otherwise is read
        // apart by the two.
        if ((folder || kind == '2') && *dataSize != 0)
            return std::nullopt;
        if (hasLongLink && kind != '2')
            return std::nullopt;
        if (!lastPartIsWrittenAsIs(name, folder))
            return std::nullopt;
        hasLongName = false;
        hasLongLink = false;
        ++entries;
        pos = next;
    }
}

} // namespace corvane
