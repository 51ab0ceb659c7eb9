#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace corvane {

// The formats Corvane tells apart by an archive's first bytes, as the
// archiver does: every magic number the index readers bid with is here.
enum class ArchiveSignature {
    Unknown,
    Zip,      // "PK\3\4": a zip whose first entry starts the file
    SevenZip, // "7z\xBC\xAF\x27\x1C"
    Tar,      // a first header block whose checksum holds and whose magic is ustar, GNU or none (v7)
    Gzip,     // 1F 8B
    Bzip2,    // "BZh"
    Xz,       // FD "7zXZ" 00
    Zstd,     // 28 B5 2F FD
    Ar,       // "!<arch>\n"
    Cpio,     // "070701", "070702", "070707" or the binary magic 070707 in either byte order
};

// What the readers look at to bid for an archive: its first bytes (up to
// HeadBytes), its size and its file name.
struct ArchiveHead {
    static constexpr int HeadBytes = 512;
    QByteArray bytes;
    int64_t size = 0;
    QString fileName;
    ArchiveSignature signature = ArchiveSignature::Unknown;
};

// The head of the regular file at path (links followed); nothing read (size
// 0, Unknown) when it cannot be opened or is not a regular file.
ArchiveHead readArchiveHead(const QString& path);

ArchiveSignature signatureOf(const QByteArray& head);

// Whether a 512-byte block is a tar header: its checksum (the unsigned sum
// of its bytes, the checksum field counted as blanks) matches the octal
// number in its checksum field, and its magic is "ustar\0" "00" (POSIX),
// "ustar  \0" (GNU) or eight zero bytes (the old format). A block of zeros
// is no header.
bool isTarHeader(const char* block);

// Little-endian numbers at p.
inline uint32_t readLe16(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8;
}
inline uint32_t readLe32(const char* p)
{
    return readLe16(p) | readLe16(p + 2) << 16;
}
inline uint64_t readLe64(const char* p)
{
    return uint64_t(readLe32(p)) | uint64_t(readLe32(p + 4)) << 32;
}

// The CRC-32 (the one zip, 7z and gzip use) of size bytes at data.
uint32_t crc32Of(const char* data, size_t size);

} // namespace corvane
