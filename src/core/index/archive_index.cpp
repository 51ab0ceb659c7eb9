// The archive's own index read with libarchive, in place of extracting it.
//
// The rows must be exactly those of the extraction (7-Zip extracts the
// archive into a scratch folder and the walk lists that folder), so the index
// is used only where its entries map one to one onto what the extraction
// makes, and nothing is returned at the first doubt:
//
// - formats: zip (seekable: its central directory), 7z and plain tar, with
//   no compression filter; the file must begin with the format's own
//   signature (zip, 7z), so the archiver takes it as the same format.
// - entries: files and symbolic links give rows, folders none. Hard links,
//   devices, fifos, sparse files and pax headers give nothing (the caller
//   extracts). A link whose target is absolute or climbs with ".." gives
//   nothing: the archiver refuses such links.
// - names: bytes 0x01..0x7f only (printable or not), no "\\" (in a zip: in
//   its central directory, as stored) and no ":";
//   split on "/", with empty, "." and ".." parts dropped (as the archiver
//   writes them); a name that is empty after that, a part over 255 bytes or
//   a path over MaxPathBytes gives nothing.
// - a path that is a file (or link) and also a folder above another entry
//   gives nothing (the archiver's result depends on the order); a path given
//   twice is one row, unless one of the two is a link.
// - any error or warning of libarchive while reading the headers gives
//   nothing. The data is skipped, never written anywhere (libarchive reads a
//   link's target itself, and may decode a solid 7z block to skip within
//   it).
// - the rows come in the walk's order: level by level, the files of one
//   folder, then those of the next, each folder's files and sub-folders in
//   fs::listingLess order, folders of one level in the order of their
//   parents; a last part beginning with "~" gives no row.
#include "core/index/archive_index.h"

#include "core/index/index_tree.h"

#include "platform/native_path.h"

#include <archive.h>
#include <archive_entry.h>

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace corvane {

namespace {

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

// A link target the archiver makes as given: relative, never climbing.
bool isSafeLinkTarget(const char* target)
{
    if (target == nullptr || *target == '\0' || *target == '/')
        return false;
    std::string part;
    for (const char* p = target;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0' || c == '/') {
            if (part == "..")
                return false;
            part.clear();
            if (c == '\0')
                break;
        } else if (c >= 0x80 || c == '\\' || c == ':') {
            return false;
        } else {
            part += static_cast<char>(c);
        }
    }
    return true;
}

// Whether the file begins with the signature of the detected format (the
// archiver names the format by its beginning, too).
bool hasOwnSignature(const std::string& native, int format)
{
    const int family = format & ARCHIVE_FORMAT_BASE_MASK;
    if (family == ARCHIVE_FORMAT_TAR)
        return true;
    QFile file(decodeNativePath(native));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(6);
    if (family == ARCHIVE_FORMAT_7ZIP)
        return head == QByteArray("7z\xBC\xAF\x27\x1C", 6);
    if (family == ARCHIVE_FORMAT_ZIP)
        return head.startsWith(QByteArray("PK\x03\x04", 4)) || head.startsWith(QByteArray("PK\x05\x06", 4));
    return false;
}

uint32_t le16(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8;
}

uint32_t le32(const char* p)
{
    return le16(p) | le16(p + 2) << 16;
}

uint64_t le64(const char* p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

// The names of a zip's central directory, exactly as stored (libarchive
// turns a "\\" in them into "/", the archiver may keep it): false unless the
// central directory ends right before its end record (or its zip64 end
// record; nothing in between) and its names hold no "\\".
bool readZipDirectoryNames(const std::string& native, qint64 size, std::vector<std::string>& names)
{
    QFile file(decodeNativePath(native));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 tailSize = std::min<qint64>(size, 22 + 0xFFFF);
    if (!file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    if (tail.size() != tailSize)
        return false;
    // The end record: the last one whose comment reaches the file's end.
    qint64 at = tail.size() - 22;
    for (; at >= 0; --at) {
        const char* e = tail.constData() + at;
        if (std::memcmp(e, "PK\x05\x06", 4) == 0 && at + 22 + le16(e + 20) == tail.size())
            break;
    }
    if (at < 0)
        return false;
    const char* e = tail.constData() + at;
    const qint64 endRecord = size - tailSize + at;
    qint64 dirSize = le32(e + 12);
    qint64 dirOffset = le32(e + 16);
    uint64_t count = le16(e + 10);
    qint64 dirEnd = endRecord;
    if (le16(e + 4) != 0 || le16(e + 6) != 0 || le16(e + 8) != count)
        return false;
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        // A zip64 archive: its locator right before the end record points at
        // the zip64 end record, which holds the true figures and follows the
        // central directory directly.
        if (at < 20)
            return false;
        const char* l = e - 20;
        if (std::memcmp(l, "PK\x06\x07", 4) != 0 || le32(l + 4) != 0 || le32(l + 16) != 1)
            return false;
        const qint64 record = static_cast<qint64>(le64(l + 8));
        if (record < 0 || record + 56 > endRecord - 20 || !file.seek(record))
            return false;
        const QByteArray z = file.read(56);
        if (z.size() != 56 || std::memcmp(z.constData(), "PK\x06\x06", 4) != 0)
            return false;
        const char* r = z.constData();
        if (record + 12 + static_cast<qint64>(le64(r + 4)) != endRecord - 20 || le32(r + 16) != 0 ||
            le32(r + 20) != 0 || le64(r + 24) != le64(r + 32))
            return false;
        count = le64(r + 32);
        dirSize = static_cast<qint64>(le64(r + 40));
        dirOffset = static_cast<qint64>(le64(r + 48));
        dirEnd = record;
        if (dirSize < 0 || dirOffset < 0 || count > uint64_t(dirSize) / 46)
            return false;
    }
    if (dirOffset + dirSize != dirEnd)
        return false;
    if (!file.seek(dirOffset))
        return false;
    const QByteArray dir = file.read(dirSize);
    if (dir.size() != dirSize)
        return false;
    qint64 pos = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (pos + 46 > dir.size() || std::memcmp(dir.constData() + pos, "PK\x01\x02", 4) != 0)
            return false;
        const char* r = dir.constData() + pos;
        const qint64 nameSize = le16(r + 28);
        const qint64 next = pos + 46 + nameSize + le16(r + 30) + le16(r + 32);
        if (next > dir.size() || std::memchr(r + 46, '\\', static_cast<size_t>(nameSize)) != nullptr)
            return false;
        names.emplace_back(r + 46, static_cast<size_t>(nameSize));
        pos = next;
    }
    return pos == dir.size();
}

// Whether libarchive gave the names of the central directory (it takes them
// from the local headers, the archiver from the central directory), folders'
// trailing "/" aside.
bool sameNames(std::vector<std::string> a, std::vector<std::string> b)
{
    for (std::vector<std::string>* names : {&a, &b}) {
        for (std::string& n : *names)
            while (!n.empty() && n.back() == '/')
                n.pop_back();
        std::sort(names->begin(), names->end());
    }
    return a == b;
}

bool isTrustedFormat(int format)
{
    switch (format) {
    case ARCHIVE_FORMAT_ZIP:
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_TAR:
    case ARCHIVE_FORMAT_TAR_USTAR:
    case ARCHIVE_FORMAT_TAR_GNUTAR:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace {

// libarchive turns every zip entry's DOS time into a time_t with mktime, and
// while TZ is unset the C library looks at /etc/localtime again on every such
// call: some forty file-system lookups for a zip of twenty files, a third of
// the time of reading a small zip's index. With the same zone named in TZ
// the zone is read once.
void readTimeZoneOnce()
{
    static const bool done = [] {
        if (!qEnvironmentVariableIsSet("TZ"))
            qputenv("TZ", ":/etc/localtime");
        ::tzset();
        return true;
    }();
    (void)done;
}

} // namespace

void prepareIndexReading()
{
    readTimeZoneOnce();
}

namespace {

// The index's tree, or nothing when it cannot be trusted (see above).
std::optional<IndexTree> readIndexTree(const QString& archivePath, const std::atomic<bool>* abandoned)
{
    if (archivePath.isEmpty())
        return std::nullopt;
    readTimeZoneOnce();
    const std::string native = encodeNativePath(archivePath);
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return std::nullopt;

    ArchiveHandle a(archive_read_new());
    if (!a)
        return std::nullopt;
    // No compression filter is enabled: a compressed stream is not read.
    if (archive_read_support_format_zip_seekable(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_7zip(a.get()) != ARCHIVE_OK ||
        archive_read_support_format_tar(a.get()) != ARCHIVE_OK)
        return std::nullopt;
    if (archive_read_open_filename(a.get(), native.c_str(), 64 * 1024) != ARCHIVE_OK)
        return std::nullopt;

    IndexTree tree;
    std::vector<std::string> parts;
    // A zip's names as its central directory and as libarchive give them.
    std::vector<std::string> zipNames;
    std::vector<std::string> readNames;
    bool isZip = false;
    bool first = true;
    for (;;) {
        if (abandoned && abandoned->load(std::memory_order_relaxed))
            return std::nullopt;
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (first) {
            first = false;
            const int format = archive_format(a.get());
            if (!isTrustedFormat(format) || !hasOwnSignature(native, format))
                return std::nullopt;
            if (archive_filter_count(a.get()) != 1 || archive_filter_code(a.get(), 0) != ARCHIVE_FILTER_NONE)
                return std::nullopt;
            isZip = format == ARCHIVE_FORMAT_ZIP;
            if (isZip && !readZipDirectoryNames(native, st.st_size, zipNames))
                return std::nullopt;
        }
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK)
            return std::nullopt;
        // The format may change along a tar (pax headers).
        if (!isTrustedFormat(archive_format(a.get())))
            return std::nullopt;
        if (archive_entry_hardlink(entry) != nullptr || archive_entry_sparse_count(entry) > 0)
            return std::nullopt;
        IndexEntryKind kind;
        switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            kind = IndexEntryKind::File;
            break;
        case AE_IFDIR:
            kind = IndexEntryKind::Folder;
            break;
        case AE_IFLNK:
            if (!isSafeLinkTarget(archive_entry_symlink(entry)))
                return std::nullopt;
            kind = IndexEntryKind::Link;
            break;
        default:
            return std::nullopt;
        }
        if (isZip && archive_entry_pathname(entry) != nullptr)
            readNames.emplace_back(archive_entry_pathname(entry));
        // A folder named "" ("./", "/") is the scratch folder itself.
        if (!splitIndexName(archive_entry_pathname(entry), parts)) {
            if (kind != IndexEntryKind::Folder || !parts.empty() || !isRootIndexName(archive_entry_pathname(entry)))
                return std::nullopt;
        } else if (!tree.add(parts, kind)) {
            return std::nullopt;
        }
        if (archive_read_data_skip(a.get()) != ARCHIVE_OK)
            return std::nullopt;
    }
    if (!sameNames(zipNames, readNames))
        return std::nullopt;
    return tree;
}

} // namespace

std::optional<QStringList> readArchiveIndex(const QString& archivePath, const std::atomic<bool>* abandoned)
{
    if (std::optional<IndexTree> tree = readIndexTree(archivePath, abandoned))
        return tree->rows();
    return std::nullopt;
}

std::optional<std::vector<std::string>> readArchiveIndexRows(const QString& archivePath, const std::string& rowPrefix,
                                                             const std::atomic<bool>* abandoned)
{
    // The archive is closed before the rows are made: its entries and the
    // rows are never in memory at once.
    if (std::optional<IndexTree> tree = readIndexTree(archivePath, abandoned))
        return tree->nativeRows(rowPrefix);
    return std::nullopt;
}

} // namespace corvane
