/*
 * Decides which archives may share one archiver run, then reads that run's combined output back
 * per archive. batchFolderFor screens each path and predicts the folder the archiver will make for
 * it. batchListText writes the list file, and the two argument builders point the archiver at it.
 * batchVerdicts (extraction) or batchListingParts (listing) then splits the output at its header
 * lines, matching each header exactly against the UTF-8 of the same paths. Both splitters give up
 * on the whole batch when a header names an unknown or repeated path.
 */
#include "core/listing/archive_batch.h"

#include <QHash>
#include <QList>

namespace corvane {

namespace {

// Printable ASCII without the characters the archiver's list files and
// wildcards give a meaning to, or that its folder naming may change.
bool plainPathCharacter(QChar c)
{
    // Any UTF-16 unit outside 0x20..0x7E is refused, so non-ASCII letters, control characters and
    // surrogate halves all fail here.
    const char16_t u = c.unicode();
    if (u < 0x20 || u > 0x7E)
        return false;
    switch (u) {
    case '*':
    case '?':
    case '@':
    case '!':
    case '\\':
    case ':':
    case '"':
    case '<':
    case '>':
    case '|':
    case '[':
    case ']':
        return false;
    default:
        return true;
    }
}

// Only ASCII letters and digits count, so a dash or underscore in the extension makes
// batchFolderFor refuse the path.
bool plainExtensionCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The property lines an archive's section may hold when it went cleanly.
bool isPropertyLine(const QByteArray& line)
{
    // Matched by prefix with " = " included: "Path = /a" matches, while "Pathname = x" does not.
    static const QList<QByteArray> keys{
        "Path = ",    "Type = ",         "Physical Size = ", "Headers Size = ", "Method = ",          "Solid = ",
        "Blocks = ",  "Size = ",         "Modified = ",      "Mode = ",         "Characteristics = ", "Streams = ",
        "SubType = ", "Cluster Size = ", "Packed Size = ",   "Offset = ",       "Tail Size = ",
    };
    for (const QByteArray& key : keys) {
        if (line.startsWith(key))
            return true;
    }
    return false;
}

// The lines that close a batch's output after its last archive.
bool isSummaryLine(const QByteArray& line)
{
    // Also prefix matches with the trailing ": " included, checked by a linear scan per line.
    static const QList<QByteArray> starts{"Archives: ",
                                          "OK archives: ",
                                          "Can't open as archive: ",
                                          "Archives with Errors: ",
                                          "Archives with Warnings: ",
                                          "Sub items Errors: ",
                                          "Open Errors: ",
                                          "Warnings: ",
                                          "Files: ",
                                          "Folders: ",
                                          "Size: ",
                                          "Compressed: "};
    for (const QByteArray& start : starts) {
        if (line.startsWith(start))
            return true;
    }
    return false;
}

// Only blank lines or the run's summary from `at` on.
bool onlySummaryFrom(const QList<QByteArray>& lines, int at)
{
    // Starting at or past the end gives true, so a section that stops right after its required
    // lines still passes.
    for (; at < lines.size(); ++at) {
        if (!lines[at].isEmpty() && !isSummaryLine(lines[at]))
            return false;
    }
    return true;
}

// Both lines must match byte for byte, the path included, and anything after them other than blank
// or summary lines leaves the archive Unsure.
bool sectionIsNotAnArchive(const QList<QByteArray>& lines, const QByteArray& expectedPath)
{
    return lines.size() >= 2 && lines[0] == "ERROR: " + expectedPath && lines[1] == "Cannot open the file as archive" &&
           onlySummaryFrom(lines, 2);
}

bool sectionIsClean(const QList<QByteArray>& lines, const QByteArray& expectedPath)
{
    // "--", the archive's properties (its own path first), "Everything is
    // Ok", then only blank lines or the run's summary.
    int at = 0;
    // Lines arrive with any trailing '\r' already removed by batchVerdicts.
    if (at >= lines.size() || lines[at] != "--")
        return false;
    ++at;
    // The first property must name this exact archive, so a section holding another archive's
    // properties never passes.
    if (at >= lines.size() || lines[at] != "Path = " + expectedPath)
        return false;
    // Before "Everything is Ok" only blanks, "--"/"----" separators and known properties may
    // appear; after it, only blanks and summary lines.
    bool done = false;
    for (++at; at < lines.size(); ++at) {
        const QByteArray& line = lines[at];
        if (done) {
            if (!line.isEmpty() && !isSummaryLine(line))
                return false;
        } else if (line == "Everything is Ok") {
            done = true;
        } else if (!line.isEmpty() && line != "--" && line != "----" && !isPropertyLine(line)) {
            return false;
        }
    }
    // A section that never reaches "Everything is Ok", for instance one cut off when the process
    // was killed, is not clean.
    return done;
}

} // namespace

// "" means refused. For example, "/data/a.zip" gives "a", "/data/README" gives "README~",
// "/data/.profile" gives ".profile~", and "/data/x.tgz" gives "".
QString batchFolderFor(const QString& absoluteArchivePath)
{
    const QString& path = absoluteArchivePath;
    // Only absolute, normalised paths pass, so the path text is exactly what the archiver prints
    // back in its headers.
    if (!path.startsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('/')) || path.contains(QStringLiteral("//")) ||
        path.contains(QStringLiteral("/./")) || path.contains(QStringLiteral("/../")) ||
        path.endsWith(QStringLiteral("/.")) || path.endsWith(QStringLiteral("/..")))
        return QString();
    for (const QChar c : path) {
        if (!plainPathCharacter(c))
            return QString();
    }
    // The path starts with '/' and has no trailing slash, so the slash is always found and name is
    // never empty.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char(' ')))
        return QString();
    // The archiver trims trailing dots and spaces from the names it makes.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QString();
    // dot is -1 when there is no dot and 0 for a leading dot such as ".bashrc".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // A name without an extension (a dot at its start does not make one)
    // gets a "~" after it, so the folder never takes the archive's name.
    if (dot <= 0)
        return name + QLatin1Char('~');
    // For "a.tar.gz" only "gz" is checked here, and the stem becomes "a.tar".
    for (int i = dot + 1; i < name.size(); ++i) {
        if (!plainExtensionCharacter(name[i]))
            return QString();
    }
    // A compressed tar's short extension (.tgz, .tbz2, .txz, ...) makes the
    // archiver name the folder after the tar inside ("x.tgz": "x.tar", the
    // folder of "x.tar.gz" too): such an archive goes alone.
    static const QStringList TarShorthands{QStringLiteral("tgz"),  QStringLiteral("tpz"),  QStringLiteral("taz"),
                                           QStringLiteral("tbz"),  QStringLiteral("tbz2"), QStringLiteral("txz"),
                                           QStringLiteral("tzst"), QStringLiteral("tlz")};
    // The comparison ignores case, so "X.TGZ" is refused like "x.tgz".
    if (TarShorthands.contains(name.mid(dot + 1), Qt::CaseInsensitive))
        return QString();
    // For example, "a..zip" leaves the stem "a.", which ends with a dot and is refused.
    const QString stem = name.left(dot);
    // The archiver trims trailing dots and spaces from the names it makes.
    if (stem.endsWith(QLatin1Char('.')) || stem.endsWith(QLatin1Char(' ')))
        return QString();
    return stem;
}

QStringList batchArchiverArguments(const QString& outputFolder, const QString& listFile)
{
    return QStringList{QStringLiteral("x"),         QStringLiteral("-y"),
                       QStringLiteral("-p"),        QStringLiteral("-spd"),
                       QStringLiteral("-bsp0"),     QStringLiteral("-bse1"),
                       QStringLiteral("-scsUTF-8"), QStringLiteral("-o") + outputFolder + QStringLiteral("/*"),
                       QStringLiteral("-an"),       QStringLiteral("-ai@") + listFile};
}

QStringList batchListingArguments(const QString& listFile)
{
    // The listing counterpart uses the same list file and charset switches, plus "-slt" for the
    // property-per-line listing that batchListingParts splits.
    return QStringList{QStringLiteral("l"),         QStringLiteral("-slt"),
                       QStringLiteral("-y"),        QStringLiteral("-p"),
                       QStringLiteral("-sccUTF-8"), QStringLiteral("-spd"),
                       QStringLiteral("-bse1"),     QStringLiteral("-scsUTF-8"),
                       QStringLiteral("-an"),       QStringLiteral("-ai@") + listFile};
}

std::vector<QByteArray> batchListingParts(const QByteArray& output, const QStringList& absoluteArchivePaths)
{
    // Every path gets a slot. On refusal a vector of count empty arrays comes back, so callers
    // index it the same way either way.
    const size_t count = static_cast<size_t>(absoluteArchivePaths.size());
    std::vector<QByteArray> parts(count);
    // For a path given twice, the later index wins and the earlier slot always stays empty.
    QHash<QByteArray, int> member;
    for (int i = 0; i < absoluteArchivePaths.size(); ++i)
        member.insert(absoluteArchivePaths[i].toUtf8(), i);

    static const QByteArray Header = "Listing archive: ";
    int current = -1;
    const QList<QByteArray> lines = output.split('\n');
    // split() gives one empty piece after the last newline.
    const qsizetype end = !lines.isEmpty() && lines.last().isEmpty() ? lines.size() - 1 : lines.size();
    for (qsizetype n = 0; n < end; ++n) {
        const QByteArray& line = lines[n];
        if (line.startsWith(Header)) {
            // The text after the prefix must equal the path exactly, and no '\r' is stripped here.
            const auto found = member.constFind(line.mid(Header.size()));
            // The header line is added to its part below, so a non-empty part means this archive's
            // header came before: a repeat voids every part.
            if (found == member.constEnd() || !parts[static_cast<size_t>(*found)].isEmpty())
                return std::vector<QByteArray>(count);
            current = *found;
        } else if (current < 0) {
            // Before the first archive only the banner and the scan's count.
            const QByteArray upper = line.toUpper();
            if (upper.contains("ERROR") || upper.contains("WARNING"))
                return std::vector<QByteArray>(count);
            continue;
        }
        // The header line is kept as the part's first line, and each line gets its '\n' back.
        parts[static_cast<size_t>(current)] += line + '\n';
    }
    return parts;
}

QByteArray batchListText(const QStringList& absoluteArchivePaths)
{
    // One UTF-8 path per line, each ending in '\n', which is the encoding "-scsUTF-8" declares. An
    // empty list gives empty text.
    QByteArray text;
    for (const QString& path : absoluteArchivePaths)
        text += path.toUtf8() + '\n';
    return text;
}

std::vector<BatchVerdict> batchVerdicts(const QByteArray& output, const QStringList& absoluteArchivePaths)
{
    std::vector<BatchVerdict> verdicts(static_cast<size_t>(absoluteArchivePaths.size()), BatchVerdict::Unsure);
    QHash<QByteArray, int> member;
    for (int i = 0; i < absoluteArchivePaths.size(); ++i)
        member.insert(absoluteArchivePaths[i].toUtf8(), i);

    static const QByteArray Header = "Extracting archive: ";
    // seen tracks repeats, because the header line is not stored and a section can be empty even
    // after its header.
    std::vector<QList<QByteArray>> sections(verdicts.size());
    std::vector<bool> seen(verdicts.size(), false);
    int current = -1;
    // A final empty piece after the last newline joins the current section, which both section
    // checks accept as a blank line.
    for (QByteArray line : output.split('\n')) {
        // Stripping '\r' lets CRLF output compare equal to the expected lines.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith(Header)) {
            const auto found = member.constFind(line.mid(Header.size()));
            if (found == member.constEnd() || seen[static_cast<size_t>(*found)])
                return std::vector<BatchVerdict>(verdicts.size(), BatchVerdict::Unsure);
            current = *found;
            seen[static_cast<size_t>(current)] = true;
            continue;
        }
        // Lines before the first header (the banner and the scan count) are dropped without being
        // inspected.
        if (current >= 0)
            sections[static_cast<size_t>(current)].append(line);
    }
    for (size_t i = 0; i < verdicts.size(); ++i) {
        // An archive the output never names stays Unsure.
        if (!seen[i])
            continue;
        const QByteArray path = absoluteArchivePaths[static_cast<int>(i)].toUtf8();
        // The clean shape starts with "--" and the other with "ERROR: ", so at most one of them
        // can match.
        if (sectionIsClean(sections[i], path))
            verdicts[i] = BatchVerdict::Extracted;
        else if (sectionIsNotAnArchive(sections[i], path))
            verdicts[i] = BatchVerdict::NotAnArchive;
    }
    return verdicts;
}

QByteArray notAnArchiveReport(const QString& absoluteArchivePath)
{
    // These are the same two lines sectionIsNotAnArchive looks for in a batch section, followed by
    // a blank line.
    return "ERROR: " + absoluteArchivePath.toUtf8() + "\nCannot open the file as archive\n\n";
}

} // namespace corvane
