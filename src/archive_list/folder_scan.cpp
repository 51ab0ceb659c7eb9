/*
 * Breadth-first collection of a folder tree's subfolders, together with the name, character-set,
 * wildcard and existence tests used by the scan and the file listing. GetSubDirectories2016 reads
 * the children of each listed folder that is a readable, unprotected directory within the path
 * limit. It then recurses on that collected level, and the recursion appends each deeper level to
 * the same list. Only after that does it append the whole list to the caller's folders, so the
 * result comes out level by level. A shared Procedure and a step counter tag every failure that is
 * reported. GetFilesInFolder separately lists the matching plain files and links of one folder.
 */
#include "archive_list/folder_scan.h"

#include "app/procedure_error.h"
#include "listing/file_routines.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform.h"
#include "platform/platform_error.h"

#include <sys/stat.h>

namespace {

// Given to the Procedure of GetSubDirectories2016, which reports failures together with a step
// number.
const QString ScanLocation = QStringLiteral("in PemroseTitle2021/08/31.AddFolder.GetSubDirectories2016 ");

// Hidden + system + directory, with or without the link bit: protected
// system folders that are neither entered nor returned.
bool isProtectedSystemFolder(int attrs) { return attrs == 22 || attrs == 1046; }

// Gives a UTF-16 unit its single-byte code by the table below. Units below 0x80 and from 0xA0 to
// 0xFF pass through unchanged, and any unit the table lacks gives 63, which HasInvalidChars
// rejects.
int win1252Code(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    switch (u) {
    case 0x20AC: return 0x80;
    case 0x201A: return 0x82;
    case 0x0192: return 0x83;
    case 0x201E: return 0x84;
    case 0x2026: return 0x85;
    case 0x2020: return 0x86;
    case 0x2021: return 0x87;
    case 0x02C6: return 0x88;
    case 0x2030: return 0x89;
    case 0x0160: return 0x8A;
    case 0x2039: return 0x8B;
    case 0x0152: return 0x8C;
    case 0x017D: return 0x8E;
    case 0x2018: return 0x91;
    case 0x2019: return 0x92;
    case 0x201C: return 0x93;
    case 0x201D: return 0x94;
    case 0x2022: return 0x95;
    case 0x2013: return 0x96;
    case 0x2014: return 0x97;
    case 0x02DC: return 0x98;
    case 0x2122: return 0x99;
    case 0x0161: return 0x9A;
    case 0x203A: return 0x9B;
    case 0x0153: return 0x9C;
    case 0x017E: return 0x9E;
    case 0x0178: return 0x9F;
    default: return 63;
    }
}

// Example: name "abcd", pattern "a*d". The 'a' matches, the star records starP=1 and starN=1, then
// 'd' fails against 'b' and 'c', each time retrying one name character later, until 'd' matches at
// n=3 and p reaches the pattern's end, giving true.
bool matchFrom(const QString& name, qsizetype n, const QString& pattern, qsizetype p)
{
    // Iterative wildcard match with single-star backtracking.
    qsizetype starP = -1;
    // Only the latest star is kept, because a later star replaces the earlier one once everything
    // before it has matched.
    qsizetype starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern.at(p) == QLatin1Char('?') || pattern.at(p) == name.at(n))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern.at(p) == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "abc" against "abc**" is true; any other pattern
    // character left over means no match.
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// Adds a "/" only when one is missing; a folder that already ends with "/" is returned as it is.
QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// Only Western1252 goes through the table; any other code page gives the UTF-16 unit itself, so a
// character above 255 is never rejected by HasInvalidChars.
int singleByteCode(QChar c, CodePage codePage)
{
    if (codePage == CodePage::Western1252)
        return win1252Code(c.unicode());
    return c.unicode();
}

// True as soon as a character maps to a code below 32, to 63 (which includes every unit
// win1252Code cannot map), or to 127 to 159; an empty name gives false.
bool HasInvalidChars(const QString& name, CodePage codePage)
{
    for (const QChar c : name) {
        const int code = singleByteCode(c, codePage);
        if (code < 32 || code == 63 || (code >= 127 && code <= 159))
            return true;
    }
    return false;
}

// lstat does not follow links, so a dangling link still counts as existing, while a folder, a
// device or a failed stat gives false.
bool IsExistingFile(const QString& path)
{
    struct stat st {};
    if (::lstat(encodeNativePath(path).c_str(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

// Both sides are case-folded, so "A.ZIP" matches "*.zip"; "*" and "*.*" accept every name, even
// one without a dot, before any comparison.
bool matchesWildcard(const QString& name, const QString& pattern)
{
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    return matchFrom(name.toCaseFolded(), 0, pattern.toCaseFolded(), 0);
}

bool isRootFolder(const QString& folder) { return folder == QLatin1String("/"); }

// Returns names, not paths, in listing order; an entry removed after the listing fails the
// IsExistingFile test on base plus name and is dropped.
QStringList GetFilesInFolder(const QString& folder, const QString& pattern)
{
    const QString base = withSlash(folder);
    const std::vector<fs::Entry> entries = fs::listFolder(base);
    QStringList names;
    names.reserve(100);
    for (const fs::Entry& e : entries) {
        if (e.kind == fs::Entry::Folder || e.kind == fs::Entry::Other)
            continue;
        if (!matchesWildcard(e.name, pattern))
            continue;
        if (IsExistingFile(base + e.name))
            names.append(e.name);
    }
    return names;
}

// Expects each entry in folders to end with "/", since children are built as folder + name + "/".
// It appends every subfolder found below and removes from the list any folder whose reading fails
// with PermissionDenied or PathNotFound.
void GetSubDirectories2016(Platform& platform, QStringList& folders, bool recurse, CodePage codePage)
{
    Procedure proc(*platform.messageBox, ScanLocation);
    EventPump& pump = *platform.pump;
    // The step reached, set before each call that can fail, so a report names where the failure
    // happened.
    int line = 100;

    QStringList found; // (100)
    // The loop walks a copy because the catch below may remove the current folder from folders.
    const QStringList input = folders;
    for (const QString& f : input) { // (102)
        try {
            line = 104;
            // Skips anything that is not a folder, a folder the test gives no answer for, and a
            // path whose encoded length is at or above fs::PathLimit.
            if (IsDirectory(f) != std::optional<bool>(true) ||
                encodeNativePath(f).size() >= static_cast<size_t>(fs::PathLimit))
                continue;
            line = 106;
            pump.yield();
            line = 108;
            // The root is exempt from the protection test and is listed whenever it is a folder.
            if (!isRootFolder(f) && isProtectedSystemFolder(fs::attributes(f)))
                continue;
            line = 110;
            const std::vector<fs::Entry> entries = fs::listFolder(f);
            for (const fs::Entry& e : entries) {
                if (e.kind != fs::Entry::Folder)
                    continue; // files, and links, which are never entered
                line = 112;
                pump.yield();
                line = 114;
                const QString& n = e.name;
                // Leaves out a name longer than fs::NameLimit encoded bytes, one with a character
                // HasInvalidChars rejects, and the "." and ".." entries.
                if (encodeNativePath(n).size() > static_cast<size_t>(fs::NameLimit) || HasInvalidChars(n, codePage) ||
                    n == QLatin1String(".") || n == QLatin1String(".."))
                    continue;
                line = 116;
                found.append(f + n + QLatin1Char('/'));
            }
        } catch (const PlatformError& e) {
            // A folder that cannot be read or has vanished is dropped silently from the caller's
            // list; other failures are reported with the step held in line.
            if (e.number() == PlatformError::PermissionDenied || e.number() == PlatformError::PathNotFound) {
                folders.removeOne(f);
            } else {
                proc.report(line, std::current_exception());
            }
        } catch (...) {
            proc.report(line, std::current_exception());
        }
    }

    // The recursive call appends each deeper level to found itself, so found then holds children,
    // grandchildren and so on, level by level; an empty level ends the recursion.
    if (proc.test(118, [&] { return recurse && !found.isEmpty(); }))
        proc.run(120, [&] { GetSubDirectories2016(platform, found, true, codePage); });

    // Each collected folder is tested again before it is appended, so one removed or made
    // protected meanwhile is left out.
    for (const QString& g : found) { // (122)
        proc.run(124, [&] {
            if (IsDirectory(g) != std::optional<bool>(true))
                return;
            pump.yield();
            if (isRootFolder(g) || !isProtectedSystemFolder(fs::attributes(g)))
                folders.append(g);
        });
    }
}
