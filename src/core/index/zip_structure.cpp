// The checks a zip passes before its index is trusted. The archiver reads
// the central directory and each entry's local header; libarchive reads them
// too, but forgives, maps or ignores things the archiver takes otherwise.
// Each check below names the archiver's behaviour it protects.
#include "core/index/zip_structure.h"

#include "core/index/archive_signature.h"
#include "core/index/index_tree.h"

#include <algorithm>
#include <cstring>

namespace corvane {

namespace {

constexpr uint32_t EndRecordSize = 22;
constexpr uint32_t CentralEntrySize = 46;
constexpr uint32_t LocalHeaderSize = 30;

// Where the central directory lies, and how many entries it holds.
struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t count = 0;
};

// The end record is the last one whose comment reaches the file's end; the
// central directory must end right before it (or before its zip64 record),
// with nothing in between and on one disk. Otherwise the archiver finds the
// entries elsewhere, or warns of data it cannot place.
std::optional<Directory> findDirectory(const MappedFile& zip)
{
    const uint64_t size = zip.size();
    if (size < EndRecordSize)
        return std::nullopt;
    const uint64_t lowest = size > EndRecordSize + 0xFFFF ? size - EndRecordSize - 0xFFFF : 0;
    uint64_t at = size - EndRecordSize;
    for (;; --at) {
        const char* e = zip.data() + at;
        if (std::memcmp(e, "PK\x05\x06", 4) == 0 && at + EndRecordSize + readLe16(e + 20) == size)
            break;
        if (at == lowest)
            return std::nullopt;
    }
    const char* e = zip.data() + at;
    Directory dir;
    dir.count = readLe16(e + 10);
    dir.size = readLe32(e + 12);
    dir.offset = readLe32(e + 16);
    uint64_t dirEnd = at;
    if (readLe16(e + 4) != 0 || readLe16(e + 6) != 0 || readLe16(e + 8) != dir.count)
        return std::nullopt;
    if (dir.count == 0xFFFF || dir.size == 0xFFFFFFFF || dir.offset == 0xFFFFFFFF) {
        // A zip64 archive: the locator right before the end record points at
        // the zip64 end record, which holds the true figures and follows the
        // central directory directly.
        if (at < 20)
            return std::nullopt;
        const char* l = e - 20;
        if (std::memcmp(l, "PK\x06\x07", 4) != 0 || readLe32(l + 4) != 0 || readLe32(l + 16) != 1)
            return std::nullopt;
        const uint64_t record = readLe64(l + 8);
        if (!zip.holds(record, 56) || record + 56 > at - 20)
            return std::nullopt;
        const char* r = zip.data() + record;
        if (std::memcmp(r, "PK\x06\x06", 4) != 0 || record + 12 + readLe64(r + 4) != at - 20 || readLe32(r + 16) != 0 ||
            readLe32(r + 20) != 0 || readLe64(r + 24) != readLe64(r + 32))
            return std::nullopt;
        // Each field of the end record is the zip64 mark or the true figure
        // itself; the archiver reports "Headers Error" where they disagree.
        const uint64_t count = readLe64(r + 32);
        const uint64_t size64 = readLe64(r + 40);
        const uint64_t offset = readLe64(r + 48);
        if ((dir.count != 0xFFFF && dir.count != count) || (dir.size != 0xFFFFFFFF && dir.size != size64) ||
            (dir.offset != 0xFFFFFFFF && dir.offset != offset))
            return std::nullopt;
        dir.count = count;
        dir.size = size64;
        dir.offset = offset;
        dirEnd = record;
    }
    if (dir.offset > dirEnd || dir.size != dirEnd - dir.offset || dir.count > dir.size / CentralEntrySize)
        return std::nullopt;
    return dir;
}

// The extra fields whose meaning is known to change nothing the extraction
// makes of the entry's name and kind: zip64 sizes (0x0001), NTFS times
// (0x000a), Unix times and owners (0x5455, 0x5855, 0x7855, 0x7875), AES
// encryption (0x9901; an encrypted entry goes to extraction anyway), the jar marker
// (0xcafe) and Android's alignment (0xd935). Any other field may be one the
// archiver reads a name from (the Info-ZIP Unicode Path 0x7075 and Comment
// 0x6375 fields: the archiver takes the path from there, libarchive keeps
// the plain name), so it is not trusted.
bool isHarmlessExtraField(uint32_t id)
{
    switch (id) {
    case 0x0001:
    case 0x000a:
    case 0x5455:
    case 0x5855:
    case 0x7855:
    case 0x7875:
    case 0x9901:
    case 0xcafe:
    case 0xd935:
        return true;
    default:
        return false;
    }
}

// Sizes a zip64 extra field gives in place of 0xFFFFFFFF fields.
struct Zip64Sizes {
    uint64_t uncompressed = 0;
    uint64_t compressed = 0;
};

// The extra fields fill their room exactly and are all harmless; the zip64
// field's sizes replace the 32-bit ones that say 0xFFFFFFFF.
bool readExtraFields(const char* extra, uint32_t size, uint32_t uncompressed32, uint32_t compressed32,
                     Zip64Sizes& sizes)
{
    sizes.uncompressed = uncompressed32;
    sizes.compressed = compressed32;
    uint32_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return false;
        const uint32_t id = readLe16(extra + at);
        const uint32_t length = readLe16(extra + at + 2);
        if (length > size - at - 4 || !isHarmlessExtraField(id))
            return false;
        if (id == 0x0001) {
            uint32_t field = at + 4;
            const uint32_t end = at + 4 + length;
            for (auto [value32, value64] :
                 {std::pair{uncompressed32, &sizes.uncompressed}, std::pair{compressed32, &sizes.compressed}}) {
                if (value32 != 0xFFFFFFFF)
                    continue;
                if (end - field < 8)
                    return false;
                *value64 = readLe64(extra + field);
                field += 8;
            }
        }
        at += 4 + length;
    }
    return true;
}

// Whether the attributes call the entry a folder or something other than a
// folder: the MS-DOS folder bit (0x10), kept by writers on every host, or
// the Unix file type in the upper half.
enum class AttributeKind { Unsaid, Folder, NotFolder };

AttributeKind attributeKind(uint32_t madeBy, uint32_t attributes)
{
    const uint32_t host = madeBy >> 8;
    const uint32_t unixType = (attributes >> 16) & 0170000;
    if (host == 3 && unixType != 0)
        return unixType == 0040000 ? AttributeKind::Folder : AttributeKind::NotFolder;
    if ((attributes & 0x10) != 0)
        return AttributeKind::Folder;
    return AttributeKind::Unsaid;
}

// The archiver takes a name ending in "/" for a folder, and any other name
// for a file unless the attributes say folder (a folder made on MS-DOS,
// NTFS, HPFS or VFAT may carry the bit alone). libarchive decides on other
// grounds, so the two agree only where name and attributes agree.
bool nameAndAttributesAgree(const std::string& name, uint32_t madeBy, uint32_t attributes, uint64_t size)
{
    const bool slash = !name.empty() && name.back() == '/';
    const AttributeKind kind = attributeKind(madeBy, attributes);
    if (slash)
        return kind != AttributeKind::NotFolder && size == 0;
    return kind != AttributeKind::Folder;
}

// The compression methods served: stored (0) and deflated (8), which every
// writer of ordinary zips uses. The archiver reads the others with rules of
// their own (an empty imploded entry with a data descriptor makes it give up
// on the rest of the archive; a method it lacks is "Unsupported Method"),
// outcomes the index could not give, so they are extracted.
bool isServedMethod(uint32_t method)
{
    return method == 0 || method == 8;
}

// General-purpose flags whose entries the extraction treats otherwise:
// encryption (bit 0: given no password, the archiver reports "Wrong
// password" for the entry, an outcome the index could not give; bit 6:
// strong encryption) and an encrypted central directory (bit 13).
bool flagsAreReadAlike(uint32_t flags)
{
    return (flags & 1u) == 0 && (flags & (1u << 6)) == 0 && (flags & (1u << 13)) == 0;
}

// The entry's local header is the one the central entry describes: the same
// name byte for byte, flags and method, and, unless the sizes follow the
// data (flag bit 3), the same CRC and sizes; its data lies inside the file.
// The archiver reads both and stops, or drops the entry, where they differ;
// libarchive goes by one of them.
bool localHeaderMatches(const MappedFile& zip, uint64_t offset, const char* central, const std::string& name,
                        const Zip64Sizes& centralSizes)
{
    if (!zip.holds(offset, LocalHeaderSize))
        return false;
    const char* l = zip.data() + offset;
    if (std::memcmp(l, "PK\x03\x04", 4) != 0)
        return false;
    const uint32_t flags = readLe16(l + 6);
    const uint32_t nameSize = readLe16(l + 26);
    const uint32_t extraSize = readLe16(l + 28);
    if (flags != readLe16(central + 8) || readLe16(l + 8) != readLe16(central + 10))
        return false;
    if (!zip.holds(offset + LocalHeaderSize, uint64_t(nameSize) + extraSize) || nameSize != name.size() ||
        std::memcmp(l + LocalHeaderSize, name.data(), nameSize) != 0)
        return false;
    Zip64Sizes local;
    if (!readExtraFields(l + LocalHeaderSize + nameSize, extraSize, readLe32(l + 22), readLe32(l + 18), local))
        return false;
    const uint64_t dataAt = offset + LocalHeaderSize + nameSize + extraSize;
    if (!zip.holds(dataAt, centralSizes.compressed))
        return false;
    if ((flags & (1u << 3)) != 0)
        return true;
    return readLe32(l + 14) == readLe32(central + 16) && local.compressed == centralSizes.compressed &&
           local.uncompressed == centralSizes.uncompressed;
}

} // namespace

std::optional<ZipDirectoryNames> plainZipDirectoryNames(const MappedFile& zip)
{
    if (!zip.isValid())
        return std::nullopt;
    const std::optional<Directory> dir = findDirectory(zip);
    if (!dir)
        return std::nullopt;
    ZipDirectoryNames names;
    // The names take less than the directory (only the room written to
    // takes memory).
    names.bytes.reserve(dir->size);
    names.ends.reserve(dir->count);
    // Each entry's local header offset, checked for repeats at the end.
    std::vector<uint64_t> localOffsets;
    localOffsets.reserve(dir->count);
    uint64_t pos = dir->offset;
    const uint64_t end = dir->offset + dir->size;
    for (uint64_t i = 0; i < dir->count; ++i) {
        if (end - pos < CentralEntrySize)
            return std::nullopt;
        const char* c = zip.data() + pos;
        if (std::memcmp(c, "PK\x01\x02", 4) != 0)
            return std::nullopt;
        const uint32_t nameSize = readLe16(c + 28);
        const uint32_t extraSize = readLe16(c + 30);
        const uint32_t commentSize = readLe16(c + 32);
        const uint64_t next = pos + CentralEntrySize + nameSize + extraSize + commentSize;
        if (next > end || readLe16(c + 34) != 0)
            return std::nullopt;
        const std::string name(c + CentralEntrySize, nameSize);
        Zip64Sizes sizes;
        if (!readExtraFields(c + CentralEntrySize + nameSize, extraSize, readLe32(c + 24), readLe32(c + 20), sizes))
            return std::nullopt;
        uint64_t offset = readLe32(c + 42);
        if (offset == 0xFFFFFFFF)
            return std::nullopt; // a local offset in a zip64 field: not met in practice, not trusted
        if (!flagsAreReadAlike(readLe16(c + 8)) || !isServedMethod(readLe16(c + 10)) ||
            name.find('\\') != std::string::npos ||
            !nameAndAttributesAgree(name, readLe16(c + 4), readLe32(c + 38), sizes.uncompressed) ||
            !lastPartIsWrittenAsIs(name, !name.empty() && name.back() == '/') ||
            !localHeaderMatches(zip, offset, c, name, sizes))
            return std::nullopt;
        localOffsets.push_back(offset);
        names.bytes.append(name);
        names.ends.push_back(names.bytes.size());
        pos = next;
    }
    if (pos != end)
        return std::nullopt;
    // No two entries share one local header.
    std::sort(localOffsets.begin(), localOffsets.end());
    if (std::adjacent_find(localOffsets.begin(), localOffsets.end()) != localOffsets.end())
        return std::nullopt;
    return names;
}

} // namespace corvane
