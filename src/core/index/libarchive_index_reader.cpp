// The archive's own index read with libarchive, in place of extracting it.
//
// The rows must be exactly those of the extraction (7-Zip extracts the
// archive into a scratch folder and the walk lists that folder), so the index
// is used only where its entries map one to one onto what the extraction
// makes, and nothing is returned at the first doubt:
//
// - formats: zip, 7z and plain tar (no compression filter), each taken only
//   when the file begins with the format's own signature (a tar: a first
//   header whose checksum holds), so the archiver takes it as the same
//   format; and only when the format's own structure passes its checks
//   (zip_structure.h, tar_structure.h, sevenzip_structure.h), read byte by
//   byte beside libarchive: what libarchive forgives or reads otherwise
//   than the archiver goes to extraction. A tar in memory (a compressed
//   tar's, decompressed by compressed_tar_index.cpp) is read the same way.
// - entries: files and symbolic links give rows, folders none. Hard links,
//   devices, fifos, sparse files, pax headers and encrypted entries give
//   nothing (the caller extracts). A link whose target is absolute, climbs
//   with "..", or is or passes through another link gives nothing: the
//   archiver refuses such links.
// - names: bytes 0x01..0x7f only (printable or not), no "\\" (in a zip: in
//   its central directory, as stored) and no ":";
//   split on "/", with empty, "." and ".." parts dropped (as the archiver
//   writes them); a name that is empty after that, a part over 255 bytes or
//   a path over MaxPathBytes gives nothing.
// - a path that is a file (or link) and also a folder above another entry
//   gives nothing (the archiver's result depends on the order); a path given
//   twice is one row, unless one of the two is a link.
// - any error or warning of libarchive while reading the headers gives
//   nothing, and so does a count of entries other than the structure's own.
//   The data is skipped, never written anywhere (libarchive reads a link's
//   target itself, and may decode a solid 7z block to skip within it).
// - the rows come in the walk's order: level by level, the files of one
//   folder, then those of the next, each folder's files and sub-folders in
//   fs::listingLess order, folders of one level in the order of their
//   parents; a last part beginning with "~" gives no row.
// - details: each row carries its entry's size and modification time as
//   libarchive reads them from the index (a link's size is its target's
//   length, as the extracted link's is); whole seconds, UTC. A zip entry
//   with no time of its own in UTC (an "UT" or NTFS extra field) has only
//   its DOS time, in local time, which libarchive turns with the zone's
//   rules for that date and the archiver with today's offset: the two may
//   differ by the summer-time hour.
#include "core/index/libarchive_index_reader.h"

#include "core/index/archive_index.h"

#include "core/index/index_tree.h"
#include "core/index/libarchive_handle.h"
#include "core/index/sevenzip_structure.h"
#include "core/index/tar_structure.h"
#include "core/index/zip_structure.h"

#include "platform/native_path.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace corvane {

namespace {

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

// Whether libarchive gives the names of the central directory (it takes them
// from the local headers, the archiver from the central directory), folders'
// trailing "/" aside, each as often: the directory's names are sorted once,
// into one buffer, and each name libarchive gives takes one of them that is
// not taken yet. (A million names are too many to keep twice, or as a string
// each.)
class ZipNameCheck {
public:
    explicit ZipNameCheck(ZipDirectoryNames directory)
    {
        std::vector<size_t> order(directory.size());
        size_t bytes = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
            bytes += withoutTrailingSlashes(directory.name(i)).size();
        }
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return withoutTrailingSlashes(directory.name(a)) < withoutTrailingSlashes(directory.name(b));
        });
        m_names.bytes.reserve(bytes);
        m_names.ends.reserve(order.size());
        for (const size_t i : order) {
            m_names.bytes.append(withoutTrailingSlashes(directory.name(i)));
            m_names.ends.push_back(m_names.bytes.size());
        }
        m_taken.assign(m_names.size(), false);
    }

    // False when the name is not one of the directory's still free.
    bool take(const char* name)
    {
        const std::string_view n = withoutTrailingSlashes(name);
        // The first of the sorted names not below n.
        size_t low = 0;
        size_t high = m_names.size();
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            if (m_names.name(mid) < n)
                low = mid + 1;
            else
                high = mid;
        }
        for (size_t i = low; i < m_names.size() && m_names.name(i) == n; ++i) {
            if (!m_taken[i]) {
                m_taken[i] = true;
                ++m_count;
                return true;
            }
        }
        return false;
    }

    // Every name of the directory was given.
    bool complete() const { return m_count == m_names.size(); }

private:
    static std::string_view withoutTrailingSlashes(std::string_view n)
    {
        while (!n.empty() && n.back() == '/')
            n.remove_suffix(1);
        return n;
    }

    ZipDirectoryNames m_names; // sorted, trailing slashes dropped
    std::vector<bool> m_taken;
    size_t m_count = 0;
};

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

// The format's own structure, checked byte by byte; for a tar, the number of
// entries libarchive must find.
struct StructureCheck {
    bool holds = false;
    std::optional<size_t> tarEntries;
    ZipDirectoryNames zipNames;
};

StructureCheck checkStructure(const QString& path, ArchiveSignature signature)
{
    StructureCheck check;
    const MappedFile file(path);
    switch (signature) {
    case ArchiveSignature::Zip:
        if (std::optional<ZipDirectoryNames> names = plainZipDirectoryNames(file)) {
            check.zipNames = std::move(*names);
            check.holds = true;
        }
        break;
    case ArchiveSignature::SevenZip:
        check.holds = sevenZipHeadersHold(file);
        break;
    case ArchiveSignature::Tar:
        check.tarEntries = plainTarEntryCount(file);
        check.holds = check.tarEntries.has_value();
        break;
    default:
        break;
    }
    return check;
}

// The libarchive format family each signature must be read as.
bool isFormatOf(int format, ArchiveSignature signature)
{
    switch (signature) {
    case ArchiveSignature::Zip:
        return format == ARCHIVE_FORMAT_ZIP;
    case ArchiveSignature::SevenZip:
        return format == ARCHIVE_FORMAT_7ZIP;
    case ArchiveSignature::Tar:
        return format == ARCHIVE_FORMAT_TAR || format == ARCHIVE_FORMAT_TAR_USTAR ||
               format == ARCHIVE_FORMAT_TAR_GNUTAR;
    default:
        return false;
    }
}

// An entry's size and time as the index gives them. A link's size is its
// target's length, as the extracted link's own size is.
EntryDetails entryDetails(archive_entry* entry, IndexEntryKind kind)
{
    EntryDetails d;
    if (kind == IndexEntryKind::Link) {
        if (const char* target = archive_entry_symlink(entry))
            d.size = std::strlen(target);
    } else if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0) {
        d.size = static_cast<uint64_t>(archive_entry_size(entry));
    }
    if (archive_entry_mtime_is_set(entry))
        d.mtime = static_cast<int64_t>(archive_entry_mtime(entry));
    return d;
}

std::optional<IndexTree> readOpenedIndex(archive* a, ArchiveSignature signature, const StructureCheck& structure,
                                         ZipNameCheck* zipNames, IndexTree tree, const std::atomic<bool>* abandoned);

// The index's tree, or nothing when it cannot be trusted (see above).
std::optional<IndexTree> readIndexTree(const QString& archivePath, const ArchiveHead& head,
                                       const std::atomic<bool>* abandoned)
{
    if (archivePath.isEmpty())
        return std::nullopt;
    readTimeZoneOnce();
    if (head.size == 0)
        return std::nullopt;
    StructureCheck structure = checkStructure(archivePath, head.signature);
    IndexTree tree;
    std::optional<ZipNameCheck> zipNames;
    if (head.signature == ArchiveSignature::Zip) {
        tree.reserve(structure.zipNames.size(), structure.zipNames.bytes.size());
        zipNames.emplace(std::move(structure.zipNames));
    }
    if (!structure.holds)
        return std::nullopt;
    const std::string native = encodeNativePath(archivePath);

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
    return readOpenedIndex(a.get(), head.signature, structure, zipNames ? &*zipNames : nullptr, std::move(tree),
                           abandoned);
}

// The tree of an archive libarchive has opened, read entry by entry beside
// the structure's own checks (see above), into tree (given empty, perhaps
// with room reserved).
std::optional<IndexTree> readOpenedIndex(archive* a, ArchiveSignature signature, const StructureCheck& structure,
                                         ZipNameCheck* zipNames, IndexTree tree, const std::atomic<bool>* abandoned)
{
    std::vector<std::string> parts;
    // The links and their targets, checked for chains at the end.
    std::vector<std::vector<std::string>> links;
    std::vector<std::string> linkTargets;
    size_t entries = 0;
    bool first = true;
    for (;;) {
        if (abandoned && abandoned->load(std::memory_order_relaxed))
            return std::nullopt;
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (first) {
            first = false;
            if (!isFormatOf(archive_format(a), signature))
                return std::nullopt;
            if (archive_filter_count(a) != 1 || archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE)
                return std::nullopt;
        }
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK)
            return std::nullopt;
        // The format may change along a tar (pax headers).
        if (!isFormatOf(archive_format(a), signature))
            return std::nullopt;
        if (archive_entry_hardlink(entry) != nullptr || archive_entry_sparse_count(entry) > 0)
            return std::nullopt;
        // Given no password, the archiver reports "Wrong password" for an
        // encrypted entry: an outcome the index cannot give.
        if (archive_entry_is_encrypted(entry))
            return std::nullopt;
        ++entries;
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
        // A zip's names as libarchive gives them, against the central
        // directory's.
        if (zipNames && archive_entry_pathname(entry) != nullptr && !zipNames->take(archive_entry_pathname(entry)))
            return std::nullopt;
        // A folder named "" ("./", "/") is the scratch folder itself.
        if (!splitIndexName(archive_entry_pathname(entry), parts)) {
            if (kind != IndexEntryKind::Folder || !parts.empty() || !isRootIndexName(archive_entry_pathname(entry)))
                return std::nullopt;
        } else if (!tree.add(parts, kind, entryDetails(entry, kind))) {
            return std::nullopt;
        } else if (kind == IndexEntryKind::Link) {
            links.push_back(parts);
            linkTargets.emplace_back(archive_entry_symlink(entry));
        }
        if (archive_read_data_skip(a) != ARCHIVE_OK)
            return std::nullopt;
    }
    if (zipNames && !zipNames->complete())
        return std::nullopt;
    if (structure.tarEntries && *structure.tarEntries != entries)
        return std::nullopt;
    if (tree.linksLeadThroughLinks(links, linkTargets))
        return std::nullopt;
    return tree;
}

} // namespace

int LibarchiveIndexReader::bid(const ArchiveHead& head) const
{
    switch (head.signature) {
    case ArchiveSignature::Zip:
    case ArchiveSignature::SevenZip:
        return 100;
    case ArchiveSignature::Tar:
        // A checksum alone is weaker than a magic number.
        return 60;
    default:
        return 0;
    }
}

std::optional<IndexTree> LibarchiveIndexReader::read(const IndexRequest& request) const
{
    return readIndexTree(request.archivePath, request.head, request.abandoned);
}

std::optional<IndexTree> readTarIndexInMemory(const char* data, size_t size, const std::atomic<bool>* abandoned)
{
    readTimeZoneOnce();
    const size_t headBytes = std::min<size_t>(size, ArchiveHead::HeadBytes);
    if (signatureOf(QByteArray::fromRawData(data, static_cast<qsizetype>(headBytes))) != ArchiveSignature::Tar)
        return std::nullopt;
    StructureCheck structure;
    structure.tarEntries = plainTarEntryCount(data, size);
    structure.holds = structure.tarEntries.has_value();
    if (!structure.holds)
        return std::nullopt;
    ArchiveHandle a(archive_read_new());
    if (!a || archive_read_support_format_tar(a.get()) != ARCHIVE_OK)
        return std::nullopt;
    if (archive_read_open_memory(a.get(), data, size) != ARCHIVE_OK)
        return std::nullopt;
    return readOpenedIndex(a.get(), ArchiveSignature::Tar, structure, nullptr, IndexTree(), abandoned);
}

} // namespace corvane
