#include "core/index/sevenzip_structure.h"

#include "core/index/archive_signature.h"

#include <lzma.h>

#include <cstring>
#include <optional>
#include <vector>

namespace corvane {

namespace {

constexpr uint64_t StartHeaderSize = 32;

// Property ids of the 7z header that the packed-header description uses.
enum : unsigned char {
    IdEnd = 0x00,
    IdPackInfo = 0x06,
    IdUnpackInfo = 0x07,
    IdSize = 0x09,
    IdCrc = 0x0A,
    IdFolder = 0x0B,
    IdCodersUnpackSize = 0x0C,
    IdEncodedHeader = 0x17,
};

// A forward reader over the header's bytes; every read past the end fails.
class HeaderCursor {
public:
    HeaderCursor(const unsigned char* data, uint64_t size) : data_(data), size_(size) {}

    std::optional<unsigned char> byte()
    {
        if (at_ >= size_)
            return std::nullopt;
        return data_[at_++];
    }

    bool expect(unsigned char wanted)
    {
        const std::optional<unsigned char> b = byte();
        return b && *b == wanted;
    }

    // The format's variable-length number: the leading ones of the first
    // byte say how many little-endian bytes follow.
    std::optional<uint64_t> number()
    {
        const std::optional<unsigned char> first = byte();
        if (!first)
            return std::nullopt;
        uint64_t value = 0;
        unsigned char mask = 0x80;
        for (int i = 0; i < 8; ++i) {
            if ((*first & mask) == 0) {
                const uint64_t high = *first & (mask - 1u);
                return value | high << (8 * i);
            }
            const std::optional<unsigned char> next = byte();
            if (!next)
                return std::nullopt;
            value |= uint64_t(*next) << (8 * i);
            mask >>= 1;
        }
        return value;
    }

    std::optional<uint32_t> le32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::optional<unsigned char> b = byte();
            if (!b)
                return std::nullopt;
            value |= uint32_t(*b) << (8 * i);
        }
        return value;
    }

    const unsigned char* take(uint64_t count)
    {
        if (count > size_ - at_)
            return nullptr;
        const unsigned char* start = data_ + at_;
        at_ += count;
        return start;
    }

    bool atEnd() const { return at_ == size_; }

private:
    const unsigned char* data_;
    uint64_t size_;
    uint64_t at_ = 0;
};

// The one shape of packed header the archiver writes by default: one packed
// stream, one folder with one LZMA coder, the unpacked size and its CRC.
struct PackedHeader {
    uint64_t packPosition = 0;
    uint64_t packSize = 0;
    unsigned char lzmaProperties[5] = {};
    uint64_t unpackSize = 0;
    uint32_t unpackCrc = 0;
};

std::optional<PackedHeader> readPackedHeaderDescription(HeaderCursor cursor)
{
    PackedHeader packed;
    if (!cursor.expect(IdEncodedHeader) || !cursor.expect(IdPackInfo))
        return std::nullopt;
    const std::optional<uint64_t> position = cursor.number();
    if (!position || cursor.number() != uint64_t(1) || !cursor.expect(IdSize))
        return std::nullopt;
    const std::optional<uint64_t> packSize = cursor.number();
    if (!packSize || !cursor.expect(IdEnd))
        return std::nullopt;
    packed.packPosition = *position;
    packed.packSize = *packSize;

    // One folder, stored in place, with one simple coder: id 03 01 01
    // (LZMA) and its five property bytes.
    if (!cursor.expect(IdUnpackInfo) || !cursor.expect(IdFolder) || cursor.number() != uint64_t(1) ||
        !cursor.expect(0) || cursor.number() != uint64_t(1) || !cursor.expect(0x23) || !cursor.expect(0x03) ||
        !cursor.expect(0x01) || !cursor.expect(0x01) || cursor.number() != uint64_t(5))
        return std::nullopt;
    const unsigned char* properties = cursor.take(5);
    if (!properties)
        return std::nullopt;
    std::memcpy(packed.lzmaProperties, properties, 5);
    if (!cursor.expect(IdCodersUnpackSize))
        return std::nullopt;
    const std::optional<uint64_t> unpackSize = cursor.number();
    // The CRC of the unpacked header is required: without it nothing but
    // the archiver's own reading can tell a damaged header from a sound one.
    if (!unpackSize || !cursor.expect(IdCrc) || !cursor.expect(1))
        return std::nullopt;
    const std::optional<uint32_t> crc = cursor.le32();
    if (!crc || !cursor.expect(IdEnd) || !cursor.expect(IdEnd) || !cursor.atEnd())
        return std::nullopt;
    packed.unpackSize = *unpackSize;
    packed.unpackCrc = *crc;
    return packed;
}

// Decodes the packed header as the archiver does: the LZMA stream must give
// exactly the unpacked size, end there with its range coder finished, use
// every packed byte, and match the CRC. libarchive stops decoding once it
// has the unpacked size, so damage in the last packed bytes passes it while
// the archiver refuses the whole archive.
bool packedHeaderDecodes(const MappedFile& archive, const PackedHeader& packed)
{
    // Headers of millions of entries stay well below this; a larger claim
    // is left to the archiver rather than decoded twice.
    constexpr uint64_t LargestHeader = uint64_t(512) << 20;
    constexpr uint64_t DecoderMemoryLimit = uint64_t(1) << 30;
    if (packed.unpackSize > LargestHeader || packed.packPosition > archive.size() ||
        !archive.holds(StartHeaderSize + packed.packPosition, packed.packSize))
        return false;

    // The decoder's own container: properties, then the unpacked size.
    unsigned char container[13];
    std::memcpy(container, packed.lzmaProperties, 5);
    for (int i = 0; i < 8; ++i)
        container[5 + i] = static_cast<unsigned char>(packed.unpackSize >> (8 * i));

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&stream, DecoderMemoryLimit) != LZMA_OK)
        return false;
    struct StreamEnd {
        lzma_stream* stream;
        ~StreamEnd() { lzma_end(stream); }
    } streamEnd{&stream};

    std::vector<unsigned char> unpacked(static_cast<size_t>(packed.unpackSize) + 1);
    stream.next_out = unpacked.data();
    stream.avail_out = unpacked.size();

    stream.next_in = container;
    stream.avail_in = sizeof container;
    if (lzma_code(&stream, LZMA_RUN) != LZMA_OK || stream.avail_in != 0)
        return false;
    stream.next_in = reinterpret_cast<const uint8_t*>(archive.data() + StartHeaderSize + packed.packPosition);
    stream.avail_in = packed.packSize;
    const lzma_ret result = lzma_code(&stream, LZMA_FINISH);
    if (result != LZMA_STREAM_END || stream.avail_in != 0 || stream.total_out != packed.unpackSize)
        return false;
    return crc32Of(reinterpret_cast<const char*>(unpacked.data()), packed.unpackSize) == packed.unpackCrc;
}

} // namespace

bool sevenZipHeadersHold(const MappedFile& archive)
{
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
    const char* next = s + StartHeaderSize + nextOffset;
    if (crc32Of(next, nextSize) != readLe32(s + 28))
        return false;
    if (static_cast<unsigned char>(next[0]) != IdEncodedHeader)
        return true;
    const std::optional<PackedHeader> packed =
        readPackedHeaderDescription(HeaderCursor(reinterpret_cast<const unsigned char*>(next), nextSize));
    return packed && packedHeaderDecodes(archive, *packed);
}

} // namespace corvane
