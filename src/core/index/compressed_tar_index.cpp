#include "core/index/compressed_tar_index.h"

#include "core/index/libarchive_handle.h"
#include "core/index/libarchive_index_reader.h"

#include "platform/native_path.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace corvane {

namespace {

int filterOf(ArchiveSignature signature)
{
    switch (signature) {
    case ArchiveSignature::Gzip:
        return ARCHIVE_FILTER_GZIP;
    case ArchiveSignature::Bzip2:
        return ARCHIVE_FILTER_BZIP2;
    case ArchiveSignature::Xz:
        return ARCHIVE_FILTER_XZ;
    case ArchiveSignature::Zstd:
        return ARCHIVE_FILTER_ZSTD;
    default:
        return ARCHIVE_FILTER_NONE;
    }
}

int supportFilter(archive* a, ArchiveSignature signature)
{
    switch (signature) {
    case ArchiveSignature::Gzip:
        return archive_read_support_filter_gzip(a);
    case ArchiveSignature::Bzip2:
        return archive_read_support_filter_bzip2(a);
    case ArchiveSignature::Xz:
        return archive_read_support_filter_xz(a);
    case ArchiveSignature::Zstd:
        return archive_read_support_filter_zstd(a);
    default:
        return ARCHIVE_FATAL;
    }
}

// The stream opened with its own filter alone and read as raw data, its one
// entry's header read; nothing when libarchive reads it otherwise.
ArchiveHandle openStream(const QString& path, ArchiveSignature signature)
{
    if (!isReadableTarStream(signature))
        return nullptr;
    ArchiveHandle a(archive_read_new());
    if (!a || supportFilter(a.get(), signature) != ARCHIVE_OK || archive_read_support_format_raw(a.get()) != ARCHIVE_OK)
        return nullptr;
    const std::string native = encodeNativePath(path);
    if (archive_read_open_filename(a.get(), native.c_str(), 64 * 1024) != ARCHIVE_OK)
        return nullptr;
    archive_entry* entry = nullptr;
    if (archive_read_next_header(a.get(), &entry) != ARCHIVE_OK)
        return nullptr;
    // One filter and the reading of the file beneath it: a stream inside
    // the stream would be a second filter, which the archiver does not
    // apply when it extracts the outer one.
    if (archive_filter_count(a.get()) != 2 || archive_filter_code(a.get(), 0) != filterOf(signature))
        return nullptr;
    return a;
}

// Up to limit + 1 decompressed bytes of the stream (so that more than limit
// shows); nothing on any error.
std::optional<std::string> decompressed(archive* a, uint64_t limit, const std::atomic<bool>* abandoned)
{
    std::string out;
    char buffer[64 * 1024];
    for (;;) {
        if (abandoned && abandoned->load(std::memory_order_relaxed))
            return std::nullopt;
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return out;
        out.append(buffer, static_cast<size_t>(n));
        if (out.size() > limit)
            return out;
    }
}

// The last bytes of the file (up to 16), empty when it cannot be read.
QByteArray tailOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16 || !file.seek(file.size() - 16))
        return QByteArray();
    return file.read(16);
}

// Whether the stream ends where the file does. libarchive stops quietly at
// bytes after a gzip or bzip2 stream that begin no further stream, where
// the archiver reports "data after the end of the payload data"; so the
// file's last bytes must be the stream's own end:
// - gzip: the CRC-32 and the size of the whole decompressed data (a single
//   member; several are left to the extraction);
// - bzip2: the end-of-stream mark and its CRC, then fewer than 8 zero bits
//   that fill the last byte.
// An xz or zstd stream followed by other bytes is an error libarchive
// reports itself.
bool streamFillsFile(const QString& path, ArchiveSignature signature, const std::string& data)
{
    if (signature != ArchiveSignature::Gzip && signature != ArchiveSignature::Bzip2)
        return true;
    const QByteArray tail = tailOf(path);
    if (tail.size() != 16)
        return false;
    if (signature == ArchiveSignature::Gzip) {
        const char* end = tail.constData() + 8;
        return readLe32(end) == crc32Of(data.data(), data.size()) &&
               readLe32(end + 4) == static_cast<uint32_t>(data.size());
    }
    unsigned __int128 bits = 0;
    for (int i = 5; i < 16; ++i)
        bits = bits << 8 | static_cast<uint8_t>(tail[i]);
    constexpr uint64_t EndMark = 0x177245385090;
    for (int pad = 0; pad < 8; ++pad) {
        const uint64_t mark = static_cast<uint64_t>(bits >> (pad + 32)) & ((uint64_t(1) << 48) - 1);
        if (mark == EndMark && (bits & ((1u << pad) - 1)) == 0)
            return true;
    }
    return false;
}

} // namespace

bool isReadableTarStream(ArchiveSignature signature)
{
    return filterOf(signature) != ARCHIVE_FILTER_NONE;
}

bool compressedStreamHoldsTar(const QString& path, ArchiveSignature signature)
{
    const ArchiveHandle a = openStream(path, signature);
    if (!a)
        return false;
    const std::optional<std::string> head = decompressed(a.get(), ArchiveHead::HeadBytes, nullptr);
    return head && head->size() >= size_t(ArchiveHead::HeadBytes) && isTarHeader(head->data());
}

std::optional<IndexTree> readCompressedTarIndex(const QString& path, ArchiveSignature signature,
                                                const std::atomic<bool>* abandoned)
{
    const ArchiveHandle a = openStream(path, signature);
    if (!a)
        return std::nullopt;
    std::optional<std::string> tar = decompressed(a.get(), MostTarBytes, abandoned);
    if (!tar || tar->size() > MostTarBytes || !streamFillsFile(path, signature, *tar))
        return std::nullopt;
    // The whole stream was read: a cut end or a broken block gave nothing
    // above, and the extraction then reports it.
    return readTarIndexInMemory(tar->data(), tar->size(), abandoned);
}

} // namespace corvane
