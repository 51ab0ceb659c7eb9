/*
 * Recognises archive formats from a file's first bytes and supplies byte-level helpers for the
 * index readers. readArchiveHead opens the file, reads up to HeadBytes and classifies them with
 * signatureOf. signatureOf compares fixed magic prefixes first and falls back to isTarHeader's
 * checksum test of a full 512-byte block. crc32Of is a table-driven CRC-32.
 */
#include "core/index/archive_signature.h"

#include "platform/native_path.h"
#include "platform/unique_fd.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {

bool startsWith(const QByteArray& head, const char* magic, size_t size)
{
    // The length test comes first so a short head is never compared past its end.
    return static_cast<size_t>(head.size()) >= size && std::memcmp(head.constData(), magic, size) == 0;
}

// An octal field of a tar header: digits, led by blanks and ended by a blank
// or NUL; -1 when it is anything else.
int64_t tarOctal(const char* field, size_t size)
{
    // Example: "0000644 " gives 6·64 + 4·8 + 4 = 420; "  17" followed by four NULs gives 15; "12x"
    // or an all-blank field gives -1.
    size_t i = 0;
    while (i < size && field[i] == ' ')
        ++i;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < size && field[i] >= '0' && field[i] <= '7'; ++i, ++digits)
        value = value * 8 + (field[i] - '0');
    if (digits == 0)
        return -1;
    for (; i < size; ++i)
        if (field[i] != ' ' && field[i] != '\0')
            return -1;
    return value;
}

} // namespace

ArchiveSignature signatureOf(const QByteArray& head)
{
    if (startsWith(head, "PK\x03\x04", 4))
        return ArchiveSignature::Zip;
    if (startsWith(head, "7z\xBC\xAF\x27\x1C", 6))
        return ArchiveSignature::SevenZip;
    if (startsWith(head, "\x1F\x8B", 2))
        return ArchiveSignature::Gzip;
    if (startsWith(head, "BZh", 3))
        return ArchiveSignature::Bzip2;
    // The magic is split into two literals because "\xFD7" would be read as one hex escape
    // swallowing the '7'; the size 6 counts the trailing NUL.
    if (startsWith(head,
                   "\xFD"
                   "7zXZ\0",
                   6))
        return ArchiveSignature::Xz;
    if (startsWith(head, "\x28\xB5\x2F\xFD", 4))
        return ArchiveSignature::Zstd;
    if (startsWith(head, "!<arch>\n", 8))
        return ArchiveSignature::Ar;
    if (startsWith(head, "070701", 6) || startsWith(head, "070702", 6) || startsWith(head, "070707", 6) ||
        startsWith(head, "\xC7\x71", 2) || startsWith(head, "\x71\xC7", 2))
        return ArchiveSignature::Cpio;
    // Tar is tried last and only on a whole block, because isTarHeader reads 512 bytes without
    // being told the size.
    if (head.size() >= 512 && isTarHeader(head.constData()))
        return ArchiveSignature::Tar;
    return ArchiveSignature::Unknown;
}

bool isTarHeader(const char* block)
{
    // The split literal keeps "\0" and "00" apart, which would otherwise run together as one octal
    // escape.
    const bool posix = std::memcmp(block + 257,
                                   "ustar\0"
                                   "00",
                                   8) == 0;
    const bool gnu = std::memcmp(block + 257, "ustar  \0", 8) == 0;
    const bool old = std::memcmp(block + 257, "\0\0\0\0\0\0\0\0", 8) == 0;
    if (!posix && !gnu && !old)
        return false;
    // A checksum field with no octal digits rejects the block, so an all-zero block already fails
    // here.
    const int64_t stored = tarOctal(block + 148, 8);
    if (stored < 0)
        return false;
    // The field's own eight bytes count as blanks (8·32 = 256). A block that is zero apart from a
    // field reading octal 400 would therefore match its sum, which is why a sum of 256 is refused.
    int64_t sum = 0;
    for (int i = 0; i < 512; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
    // A block of zeros sums to the blanks alone (256), and has no checksum
    // field to match it.
    return sum == stored && sum != 8 * ' ';
}

ArchiveHead readArchiveHead(const QString& path)
{
    ArchiveHead head;
    // With no "/" in path, lastIndexOf gives -1 and the whole path becomes the file name.
    head.fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, which the file-type test
    // then rejects; open follows links, so the head is the target's.
    const UniqueFd fd(::open(encodeNativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.isValid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return head;
    head.size = st.st_size;
    head.bytes.resize(ArchiveHead::HeadBytes);
    qsizetype got = 0;
    // Reads until HeadBytes are in, the file ends or a read fails, retrying an interrupted read;
    // truncate then keeps only the bytes actually read, fewer for a file shorter than 512 bytes.
    while (got < head.bytes.size()) {
        const ssize_t n = ::read(fd.get(), head.bytes.data() + got, static_cast<size_t>(head.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    head.bytes.truncate(got);
    head.signature = signatureOf(head.bytes);
    return head;
}

uint32_t crc32Of(const char* data, size_t size)
{
    // The table is built once, on the first call, from the reflected CRC-32 polynomial 0xEDB88320.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts as all ones and is inverted at the end, so zero bytes give a CRC of 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace corvane
