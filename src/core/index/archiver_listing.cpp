// The archiver's own listing, read in place of extracting the archive.
//
// The rows must be exactly those of the extraction, so the listing is used
// only where the archiver's entries map one to one onto what it would write,
// and nothing is returned at the first doubt:
//
// - the archiver must end with 0, and its output must have the listing's own
//   shape and nothing else: "Listing archive: <path>", then one block per
//   archive opened ("--", then "Key = Value" lines; between an archive and
//   the one opened inside it, "----" and the inner one's entry), then
//   "----------" and one block per entry, blocks parted by empty lines. Any
//   other line (the archiver's "ERRORS:", "WARNINGS:", "Open WARNING: ...",
//   "Errors: 1", "Unexpected end of archive", "There are data after the end
//   of archive" ...), a key naming an error or a warning, a "Tail Size", an
//   encrypted entry or a key given twice in one block gives nothing.
// - formats: gzip, bzip2, xz and zstd (one entry); Ar (its members, or, for a
//   .deb the archiver opens through its "data.tar.*" member, that member's
//   single stream) and Cpio. Any other format, or another chain of
//   archives, gives nothing.
// - the name of a single stream: gzip's stored name when its header holds
//   one, else (and always for bzip2, xz and zstd, which store none) the
//   archiver's default name, made from the archive's file name (or the .deb
//   member's) as the archiver makes it (see defaultStreamName). An xz whose
//   index the archiver could not read (no "Streams": cut short) gives
//   nothing.
// - the listing writes a newline in a name as "_", so a name read from the
//   listing that holds "_" may not be the name written: it gives nothing.
//   The default name is made from the archive path the caller gives, so a
//   "_" there is taken as it is.
// - names: printable ASCII only, then the index tree's rules (index_tree.h):
//   "/" parts, empty, "." and ".." parts dropped, no "\\" or ":", clashes,
//   a name given twice one row, "~" names no row.
// - entries: Ar members whose mode is a plain file ("-", or "0" or nothing
//   for a mode without a type), Cpio files with one link and folders. A
//   symbolic link, a hard link, a device or a fifo gives nothing (the
//   archiver makes a member with a link's mode into a link).
// - details: an entry's "Size" where the format records the whole size (Ar
//   and Cpio members, an xz stream: its index); a gzip stream's recorded
//   size is that of its last member, modulo 4 GiB, and is taken as unknown,
//   as bzip2 (which records none) and zstd streams are. Its "Modified" time,
//   which the listing writes in local time: turned back to UTC with the
//   zone's offset of the present moment, as the archiver turned it (it uses
//   today's offset for every time, summer time or not). An empty value is
//   unknown.
#include "core/index/archiver_listing.h"

#include "core/index/index_tree.h"
#include "platform/native_path.h"

#include <QList>

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// One block of the listing: its "Key = Value" lines in order.
using Block = std::vector<std::pair<QByteArray, QByteArray>>;

const QByteArray* find(const Block& block, const char* key)
{
    for (const auto& [k, v] : block)
        if (k == key)
            return &v;
    return nullptr;
}

QByteArray value(const Block& block, const char* key)
{
    const QByteArray* v = find(block, key);
    return v != nullptr ? *v : QByteArray();
}

// One archive the archiver opened: its own properties and, when it opened
// another archive inside it, the properties of the entry it opened.
struct OpenedArchive {
    Block properties;
    Block innerEntry;
};

struct Listing {
    std::vector<OpenedArchive> archives;
    std::vector<Block> entries;
};

// Whether a key tells of something the rows cannot be trusted with.
bool isDoubtfulKey(const QByteArray& key)
{
    const QByteArray k = key.toLower();
    return k.contains("error") || k.contains("warning") || k.contains("unexpected") || k == "tail size";
}

// Reads the lines from at on into block, up to an empty line, a separator
// or the end; false at a line that is not "Key = Value", a key given twice
// or a doubtful one.
bool readBlock(const QList<QByteArray>& lines, qsizetype& at, Block& block)
{
    for (; at < lines.size(); ++at) {
        const QByteArray& line = lines[at];
        if (line.isEmpty() || line == "--" || line == "----" || line == "----------")
            return true;
        const qsizetype eq = line.indexOf(" = ");
        if (eq <= 0)
            return false;
        const QByteArray key = line.left(eq);
        if (find(block, key.constData()) != nullptr || isDoubtfulKey(key))
            return false;
        if (key == "Encrypted" && line.mid(eq + 3) != "-")
            return false;
        block.emplace_back(key, line.mid(eq + 3));
    }
    return true;
}

void skipEmpty(const QList<QByteArray>& lines, qsizetype& at)
{
    while (at < lines.size() && lines[at].isEmpty())
        ++at;
}

// The listing's blocks, or nothing when the output has another shape.
std::optional<Listing> parseListing(const QByteArray& output, const QByteArray& listedPath)
{
    if (output.contains('\r') || output.contains('\0'))
        return std::nullopt;
    const QList<QByteArray> lines = output.split('\n');
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].startsWith("Listing archive: ")) {
            if (at >= 0 || lines[i] != "Listing archive: " + listedPath)
                return std::nullopt;
            at = i + 1;
        }
    }
    if (at < 0)
        return std::nullopt;

    Listing listing;
    skipEmpty(lines, at);
    for (;;) {
        if (at >= lines.size() || lines[at] != "--")
            return std::nullopt;
        ++at;
        OpenedArchive& archive = listing.archives.emplace_back();
        if (!readBlock(lines, at, archive.properties))
            return std::nullopt;
        skipEmpty(lines, at);
        if (at < lines.size() && lines[at] == "----") {
            ++at;
            if (!readBlock(lines, at, archive.innerEntry) || archive.innerEntry.empty())
                return std::nullopt;
            skipEmpty(lines, at);
            continue;
        }
        if (at >= lines.size() || lines[at] != "----------")
            return std::nullopt;
        ++at;
        break;
    }
    for (;;) {
        skipEmpty(lines, at);
        if (at >= lines.size())
            break;
        Block& entry = listing.entries.emplace_back();
        if (!readBlock(lines, at, entry) || entry.empty() || (at < lines.size() && !lines[at].isEmpty()))
            return std::nullopt;
    }
    return listing;
}

// A file-name extension of a single-stream format, and what replaces it in
// the default name (".tar" for "tgz").
struct StreamExtension {
    const char* extension;
    const char* replacement;
};

// The extensions the archiver knows each single-stream format by, in its
// order ("7z i"); empty for any other format.
std::vector<StreamExtension> streamExtensions(const QByteArray& type)
{
    if (type == "gzip")
        return {{"gz", ""}, {"gzip", ""}, {"tgz", ".tar"}, {"tpz", ".tar"}, {"apk", ".tar"}};
    if (type == "bzip2")
        return {{"bz2", ""}, {"bzip2", ""}, {"tbz2", ".tar"}, {"tbz", ".tar"}};
    if (type == "xz")
        return {{"xz", ""}, {"txz", ".tar"}};
    if (type == "zstd")
        return {{"zst", ""}, {"tzst", ".tar"}};
    return {};
}

// The name the archiver gives the stream of a single-stream file named
// fileName when the stream has no name of its own: the extension of the
// format that the name ends with (any case) is dropped, and ".tar" put in
// place of "tgz" and the like; a name ending with another extension loses
// it; a name without one gets "~"; spaces at the end are trimmed.
QString defaultStreamName(const QString& fileName, const std::vector<StreamExtension>& extensions)
{
    const qsizetype lastDot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = lastDot >= 0 ? fileName.mid(lastDot + 1) : QString();
    StreamExtension chosen = extensions.front();
    for (const StreamExtension& e : extensions)
        if (extension.compare(QLatin1String(e.extension), Qt::CaseInsensitive) == 0) {
            chosen = e;
            break;
        }
    const QString ext = QLatin1String(chosen.extension);
    const QString add = QLatin1String(chosen.replacement);
    QString name;
    const qsizetype dotAt = fileName.size() - ext.size() - 1;
    if (fileName.size() > ext.size() + 1 && fileName[dotAt] == QLatin1Char('.') &&
        fileName.mid(dotAt + 1).compare(ext, Qt::CaseInsensitive) == 0)
        name = fileName.left(dotAt) + add;
    else if (lastDot > 0)
        name = fileName.left(lastDot) + add;
    else
        name = fileName + (add.isEmpty() ? QStringLiteral("~") : add);
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

// A path as the listing writes it: UTF-8, a newline as "_".
QByteArray listed(const QString& path)
{
    std::string bytes = encodeNativePath(path);
    for (char& c : bytes)
        if (c == '\n')
            c = '_';
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Printable ASCII alone: a control character may be written otherwise, or
// break the listing's lines.
bool isPlain(const QByteArray& name)
{
    for (const char c : name)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

// A listed time, "YYYY-MM-DD HH:MM:SS" with perhaps a fraction of a second
// after it, as seconds since the epoch in UTC; nothing for another shape.
std::optional<int64_t> listedTime(const QByteArray& text)
{
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' ||
        (text.size() > 19 && text[19] != '.'))
        return std::nullopt;
    auto number = [&](int from, int digits, int64_t& out) {
        out = 0;
        for (int i = from; i < from + digits; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second))
        return std::nullopt;
    for (qsizetype i = 20; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    const int64_t local = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                          hour * 3600 + minute * 60 + second;
    // The archiver added the zone's present offset; it is taken off again.
    const time_t now = ::time(nullptr);
    struct tm parts {};
    if (::localtime_r(&now, &parts) == nullptr)
        return std::nullopt;
    return local - static_cast<int64_t>(parts.tm_gmtoff);
}

// An entry's size (when sizeIsWhole: the format records the whole size) and
// time, as the listing gives them.
EntryDetails listedDetails(const Block& entry, bool sizeIsWhole)
{
    EntryDetails d;
    const QByteArray size = value(entry, "Size");
    bool number = false;
    const qulonglong bytes = size.toULongLong(&number);
    if (sizeIsWhole && number && !size.isEmpty() && size.front() >= '0' && size.front() <= '9')
        d.size = bytes;
    if (const std::optional<int64_t> time = listedTime(value(entry, "Modified")))
        d.mtime = *time;
    return d;
}

// Adds the entry named name (bytes as written) to the tree; false when the
// name or the entry cannot be trusted.
bool addName(IndexTree& tree, const QByteArray& name, IndexEntryKind kind, const EntryDetails& details = EntryDetails())
{
    if (!isPlain(name) || !lastPartIsWrittenAsIs(name.toStdString(), kind == IndexEntryKind::Folder))
        return false;
    std::vector<std::string> parts;
    if (!splitIndexName(name.constData(), parts))
        return kind == IndexEntryKind::Folder && parts.empty() && isRootIndexName(name.constData());
    return tree.add(parts, kind, details);
}

// The one row of a single stream. sourceName is the file the stream is in
// (the archive, or the .deb's member), as the caller has it.
bool addStream(IndexTree& tree, const OpenedArchive& archive, const std::vector<Block>& entries,
               const QString& sourceName)
{
    const QByteArray type = value(archive.properties, "Type");
    const std::vector<StreamExtension> extensions = streamExtensions(type);
    if (extensions.empty() || entries.size() != 1)
        return false;
    const Block& entry = entries.front();
    const QString defaultName =
        defaultStreamName(sourceName.mid(sourceName.lastIndexOf(QLatin1Char('/')) + 1), extensions);
    const std::string defaultBytes = encodeNativePath(defaultName);
    const QByteArray nameBytes(defaultBytes.data(), static_cast<qsizetype>(defaultBytes.size()));
    const QByteArray* path = find(entry, "Path");
    const EntryDetails details = listedDetails(entry, type == "xz");
    if (type == "gzip") {
        if (path == nullptr)
            return false;
        // A header of 10 bytes holds no name: the stream gets the default.
        if (value(archive.properties, "Headers Size") == "10")
            return *path == listed(defaultName) && addName(tree, nameBytes, IndexEntryKind::File, details);
        return !path->contains('_') && addName(tree, *path, IndexEntryKind::File, details);
    }
    if (path != nullptr)
        return false;
    if (type == "xz" && find(archive.properties, "Streams") == nullptr)
        return false;
    return addName(tree, nameBytes, IndexEntryKind::File, details);
}

bool addArMembers(IndexTree& tree, const std::vector<Block>& entries)
{
    for (const Block& entry : entries) {
        const QByteArray* path = find(entry, "Path");
        const QByteArray* mode = find(entry, "Mode");
        if (path == nullptr || path->contains('_') || mode == nullptr)
            return false;
        if (!mode->isEmpty() && !mode->startsWith('-') && !mode->startsWith('0'))
            return false;
        if (!addName(tree, *path, IndexEntryKind::File, listedDetails(entry, true)))
            return false;
    }
    return true;
}

bool addCpioEntries(IndexTree& tree, const std::vector<Block>& entries)
{
    for (const Block& entry : entries) {
        const QByteArray* path = find(entry, "Path");
        const QByteArray mode = value(entry, "Mode");
        const QByteArray folder = value(entry, "Folder");
        if (path == nullptr || path->contains('_') || !value(entry, "Symbolic Link").isEmpty())
            return false;
        IndexEntryKind kind;
        if (folder == "+" && mode.startsWith('d'))
            kind = IndexEntryKind::Folder;
        else if (folder == "-" && mode.startsWith('-') && value(entry, "Links") == "1")
            kind = IndexEntryKind::File;
        else
            return false;
        if (!addName(tree, *path, kind, listedDetails(entry, true)))
            return false;
    }
    return true;
}

std::optional<IndexTree> treeFromArchiverListing(const QByteArray& standardOutput, int exitCode,
                                                 const QString& archivePath)
{
    if (exitCode != 0 || archivePath.isEmpty())
        return std::nullopt;
    const QByteArray listedPath = listed(archivePath);
    const std::optional<Listing> listing = parseListing(standardOutput, listedPath);
    if (!listing || value(listing->archives.front().properties, "Path") != listedPath)
        return std::nullopt;

    IndexTree tree;
    const OpenedArchive& outer = listing->archives.front();
    const QByteArray type = value(outer.properties, "Type");
    bool trusted = false;
    if (listing->archives.size() == 1) {
        if (type == "Ar")
            trusted = addArMembers(tree, listing->entries);
        else if (type == "Cpio")
            trusted = addCpioEntries(tree, listing->entries);
        else
            trusted = addStream(tree, outer, listing->entries, archivePath);
    } else if (listing->archives.size() == 2 && type == "Ar" && value(outer.properties, "SubType") == "deb") {
        // A .deb the archiver opens through its data member: the member's
        // stream is all it extracts.
        const OpenedArchive& inner = listing->archives.back();
        const QByteArray member = value(outer.innerEntry, "Path");
        trusted = isPlain(member) && !member.contains('_') && !member.contains('/') &&
                  value(inner.properties, "Path") == member &&
                  addStream(tree, inner, listing->entries, QString::fromLatin1(member));
    }
    if (!trusted)
        return std::nullopt;
    return tree;
}

} // namespace

QStringList archiverListingArguments(const QString& archivePath)
{
    return QStringList{QStringLiteral("l"),         QStringLiteral("-slt"), QStringLiteral("-y"), QStringLiteral("-p"),
                       QStringLiteral("-sccUTF-8"), QStringLiteral("-spd"), QStringLiteral("--"), archivePath};
}

std::optional<QStringList> rowsFromArchiverListing(const QByteArray& standardOutput, int exitCode,
                                                   const QString& archivePath)
{
    if (std::optional<IndexTree> tree = treeFromArchiverListing(standardOutput, exitCode, archivePath))
        return tree->rows();
    return std::nullopt;
}

int ArchiverListingReader::bid(const ArchiveHead& head) const
{
    switch (head.signature) {
    case ArchiveSignature::Gzip:
    case ArchiveSignature::Bzip2:
    case ArchiveSignature::Xz:
    case ArchiveSignature::Zstd:
    case ArchiveSignature::Ar:
    case ArchiveSignature::Cpio:
        return 100;
    default:
        return 0;
    }
}

QStringList ArchiverListingReader::archiverArguments(const QString& archivePath) const
{
    return archiverListingArguments(archivePath);
}

std::optional<IndexTree> ArchiverListingReader::read(const IndexRequest& request) const
{
    return treeFromArchiverListing(request.archiverOutput, request.archiverExitCode, request.archivePath);
}

} // namespace corvane
