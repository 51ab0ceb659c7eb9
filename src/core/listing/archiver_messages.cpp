/*
 * Turns the archiver's standard error into text for users: a deduplicated reason, the entries it
 * could not decrypt, a full-disk flag, and wording for a bare exit code. Each reader first decodes
 * the bytes with decodeNativePath and splits them into lines. makeEntryPlaceholders then creates
 * empty files for named entries, such as those undecryptedEntries reports, so the listing still
 * shows them; it walks down by directory descriptors.
 */
#include "core/listing/archiver_messages.h"

#include "platform/native_path.h"
#include "platform/unique_fd.h"

#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace corvane {

namespace {

// The limit is counted in QChar units; a longer reason is cut to this length and gets "...".
constexpr int MaxReasonLength = 500;

QStringList errorLines(const QByteArray& errorText)
{
    const QString text = decodeNativePath(errorText.constData(), static_cast<size_t>(errorText.size()));
    return text.split(QLatin1Char('\n'));
}

} // namespace

QString archiverReason(const QByteArray& errorText, const QString& archivePath, const QStringList& scratchFolders)
{
    // This is the text after the last slash, or the whole path when it has no slash.
    const QString name = archivePath.mid(archivePath.lastIndexOf(QLatin1Char('/')) + 1);
    // A scratch folder's path where a path begins (at the line's start or
    // after a blank): inside it, the rest is the path inside the archive.
    QStringList alternatives;
    for (const QString& folder : scratchFolders)
        if (!folder.isEmpty())
            alternatives << QRegularExpression::escape(folder);
    // With folder "/tmp/r/tempUnzip", "ERROR: /tmp/r/tempUnzip/d/f : CRC Failed" becomes "ERROR:
    // d/f : CRC Failed"; group 1 keeps the blank in front of the path.
    const QRegularExpression scratchPath(
        alternatives.isEmpty() ? QString()
                               : QStringLiteral("(^|\\s)(?:%1)(?:/+|$)").arg(alternatives.join(QLatin1Char('|'))));
    QStringList parts;
    for (QString line : errorLines(errorText)) {
        // Trimming also drops a '\r' left over from CRLF output.
        line = line.trimmed();
        if (!alternatives.isEmpty())
            line.replace(scratchPath, QStringLiteral("\\1"));
        // The headings are tried in order, so "ERROR: Open ERROR: x" loses both and leaves "x".
        for (const QLatin1String heading : {QLatin1String("ERROR: "), QLatin1String("Open ERROR: ")}) {
            if (line.startsWith(heading))
                line = line.mid(heading.size()).trimmed();
        }
        if (line.isEmpty() || line == QLatin1String("ERROR:") || line == QLatin1String("ERRORS:") ||
            line == QLatin1String("System ERROR:") || line == archivePath || line == name)
            continue;
        // Exact repeats are kept once, in the order they first appear.
        if (!parts.contains(line))
            parts << line;
    }
    QString reason = parts.join(QStringLiteral("; "));
    if (reason.size() > MaxReasonLength)
        reason = reason.left(MaxReasonLength) + QStringLiteral("...");
    return reason;
}

QStringList undecryptedEntries(const QByteArray& errorText)
{
    // For example, "ERROR: Wrong password : d/a.txt" captures "d/a.txt"; the optional "?" also
    // accepts "Wrong password? : ".
    static const QRegularExpression wrongPassword(QStringLiteral("^ERROR: .*Wrong password\\?? : (.+)$"));
    QStringList entries;
    for (const QString& line : errorLines(errorText)) {
        const QRegularExpressionMatch m = wrongPassword.match(line);
        if (m.hasMatch())
            entries << m.captured(1);
    }
    return entries;
}

QString exitCodeMeaning(int32_t exitCode)
{
    switch (exitCode) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("the archiver warned that some entries could not be extracted (exit code 1)");
    case 2:
        return QStringLiteral("the archiver met a fatal error: not an archive, damaged, encrypted or unreadable "
                              "(exit code 2)");
    case 7:
        return QStringLiteral("the archiver rejected its command line (exit code 7)");
    case 8:
        return QStringLiteral("not enough memory to extract it (exit code 8)");
    case 255:
        return QStringLiteral("the archiver was stopped (exit code 255)");
    default:
        return QStringLiteral("the archiver ended with exit code %1").arg(exitCode);
    }
}

bool reportsFullDisk(const QByteArray& errorText)
{
    // These are plain, case-sensitive byte substring checks on the raw error text.
    return errorText.contains("No space left on device") || errorText.contains("not enough space") ||
           errorText.contains("Disk quota exceeded");
}

void makeEntryPlaceholders(const QString& folder, const QStringList& innerPaths)
{
    // O_NOFOLLOW refuses a folder that is itself a symbolic link, and then nothing is made.
    const UniqueFd root(::open(encodeNativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.isValid())
        return;
    for (const QString& inner : innerPaths) {
        QStringList parts;
        // For example, "/../a//b/./c" gives the parts a, b, c.
        for (const QString& part : inner.split(QLatin1Char('/'))) {
            if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."))
                parts << part;
        }
        if (parts.isEmpty())
            continue;
        // Each folder level is opened from the one above it, never through a
        // link, so the walk down cannot leave folder.
        UniqueFd current(::dup(root.get()));
        // Every part except the last is a folder: it is created if missing (EEXIST is accepted),
        // then opened relative to its parent. A link or non-folder in that place fails the open
        // and skips the entry.
        for (qsizetype i = 0; i + 1 < parts.size() && current.isValid(); ++i) {
            const std::string name = encodeNativePath(parts.at(i));
            if (::mkdirat(current.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
                current.reset();
                break;
            }
            current.reset(::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        if (!current.isValid())
            continue;
        const std::string last = encodeNativePath(parts.last());
        // O_EXCL leaves an existing file untouched, and the temporary UniqueFd closes the new
        // descriptor at once.
        UniqueFd(::openat(current.get(), last.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
}

} // namespace corvane
