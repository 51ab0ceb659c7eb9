#include "core/index/sevenzip_structure.h"

#include "core/index/archive_signature.h"

#include <cstring>

namespace corvane {

bool sevenZipHeadersHold(const MappedFile& archive)
{
    constexpr uint64_t StartHeaderSize = 32;
    if (!archive.isValid() || !archive.holds(0, StartHeaderSize))
        return false;
    const char* s = archive.data();
    if (std::memcmp(s, "7z\xBC\xAF\x27\x1C", 6) != 0)
        return false;
    // Major version 0; minors up to 4 are the ones the archiver writes.
    if (s[6] != 0 || static_cast<unsigned char>(s[7]) > 4)
        return false;
    if (crc32Of(s + 12, 20) != readLe32(s + 8))
        return false;
    const uint64_t nextOffset = readLe64(s + 12);
    const uint64_t nextSize = readLe64(s + 20);
    // An archive with no header at all (nothing in it) is left to the
    // archiver too.
    if (nextSize == 0 || !archive.holds(StartHeaderSize, nextOffset) ||
        !archive.holds(StartHeaderSize + nextOffset, nextSize) ||
        StartHeaderSize + nextOffset + nextSize != archive.size())
        return false;
    return crc32Of(s + StartHeaderSize + nextOffset, nextSize) == readLe32(s + 28);
}

} // namespace corvane
