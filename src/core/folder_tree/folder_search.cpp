/*
 * Walks a folder tree breadth-first, collecting the sub-folders whose names pass a single-byte
 * code-page test. It can also keep each listed folder's matching file entries, so a later pass
 * need not read that folder again. scanFolders drives the walk: it reads each folder's attributes
 * and listing and gathers the child folders into a new level. It then recurses on that level and
 * appends the level (tested again) and the deeper levels to the caller's list. FolderListings is
 * filled by keep during the walk and emptied by take, so each kept listing is handed out once;
 * searchFolderTree and visitFoundFiles pair the two in that order.
 */
#include "core/folder_tree/folder_search.h"

#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "platform/event_pump.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QHash>

#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace corvane {

namespace {

// Hidden + system + directory, with or without the link bit: protected
// system folders that are neither entered nor returned.
bool isProtectedSystemFolder(int attrs)
{
    return attrs == 22 || attrs == 1046;
}

// Maps a UTF-16 unit to its byte in code page 1252: ASCII and 0xA0–0xFF map to themselves, the
// listed characters to their codes in 0x80–0x9F, and anything else to 63.
int win1252Code(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    switch (u) {
    case 0x20AC:
        return 0x80;
    case 0x201A:
        return 0x82;
    case 0x0192:
        return 0x83;
    case 0x201E:
        return 0x84;
    case 0x2026:
        return 0x85;
    case 0x2020:
        return 0x86;
    case 0x2021:
        return 0x87;
    case 0x02C6:
        return 0x88;
    case 0x2030:
        return 0x89;
    case 0x0160:
        return 0x8A;
    case 0x2039:
        return 0x8B;
    case 0x0152:
        return 0x8C;
    case 0x017D:
        return 0x8E;
    case 0x2018:
        return 0x91;
    case 0x2019:
        return 0x92;
    case 0x201C:
        return 0x93;
    case 0x201D:
        return 0x94;
    case 0x2022:
        return 0x95;
    case 0x2013:
        return 0x96;
    case 0x2014:
        return 0x97;
    case 0x02DC:
        return 0x98;
    case 0x2122:
        return 0x99;
    case 0x0161:
        return 0x9A;
    case 0x203A:
        return 0x9B;
    case 0x0153:
        return 0x9C;
    case 0x017E:
        return 0x9E;
    case 0x0178:
        return 0x9F;
    default:
        return 63;
    }
}

// Matches name from index n against pattern from index p. On a mismatch after a '*', it retries
// with the star swallowing one more name character. Example: "abc.txt" against "*.txt": the star
// is recorded at p=0, the '.' fails at n=0, 1 and 2 so starN advances to 3, then ".txt" matches
// and p reaches 5, the pattern's end.
bool matchFrom(const QString& name, qsizetype n, const QString& pattern, qsizetype p)
{
    // Iterative wildcard match with single-star backtracking.
    qsizetype starP = -1;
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
    // Trailing stars match the empty rest: "abc" against "abc*" reaches this point with p at 3,
    // skips the star and succeeds.
    while (p < pattern.size() && pattern.at(p) == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

// Adds the trailing "/" a folder-list entry needs; "/" itself is left as it is.
QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

int singleByteCode(QChar c, CodePage codePage)
{
    if (codePage == CodePage::Western1252)
        return win1252Code(c.unicode());
    return c.unicode();
}

bool hasUnrepresentableChars(const QString& name, CodePage codePage)
{
    for (const QChar c : name) {
        const int code = singleByteCode(c, codePage);
        // With the Locale code page the code is the code point, so a literal '?' (63) and
        // U+0080–U+009F count as unrepresentable. With Western1252, every character the table maps
        // into 0x80–0x9F falls in the same range, and every character it lacks gives 63.
        if (code < 32 || code == 63 || (code >= 127 && code <= 159))
            return true;
    }
    return false;
}

bool isExistingFile(const QString& path)
{
    struct stat st {};
    if (::lstat(encodeNativePath(path).c_str(), &st) != 0)
        return false;
    // lstat leaves a link unresolved, so a link counts as a file even when its target is missing
    // or is a folder.
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

bool matchesWildcard(const QString& name, const QString& pattern)
{
    // The general matcher would demand a literal dot for "*.*", so this short cut is what lets it
    // match names like "readme" as well.
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    // Both sides are case-folded so that the plain character compare in matchFrom ignores case.
    return matchFrom(name.toCaseFolded(), 0, pattern.toCaseFolded(), 0);
}

bool isRootFolder(const QString& folder)
{
    return folder == QLatin1String("/");
}

std::vector<fs::Entry> fileEntriesInFolder(const QString& folder, const QString& pattern)
{
    std::vector<fs::Entry> entries = fs::listFolder(withSlash(folder));
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const fs::Entry& e) {
                                     return e.kind == fs::Entry::Folder || e.kind == fs::Entry::Other ||
                                            !matchesWildcard(e.name, pattern);
                                 }),
                  entries.end());
    return entries;
}

// Stores under the key exactly as given, so callers pass the folder-list entry with its "/"; take
// adds one before its lookup, holds does not.
void FolderListings::keep(const QString& folderEntry, const std::vector<fs::Entry>& entries)
{
    std::vector<fs::Entry> files;
    for (const fs::Entry& e : entries) {
        if ((e.kind == fs::Entry::File || e.kind == fs::Entry::Link) && matchesWildcard(e.name, m_pattern))
            files.push_back(e);
    }
    // insert replaces any listing kept earlier for the same folder.
    m_files.insert(folderEntry, std::move(files));
}

std::vector<fs::Entry> FolderListings::take(const QString& folderEntry)
{
    const auto it = m_files.find(withSlash(folderEntry));
    if (it == m_files.end())
        return fileEntriesInFolder(folderEntry, m_pattern);
    // The entries are moved out and the key erased, so a second take of the same folder reads it
    // from disk again.
    std::vector<fs::Entry> files = std::move(it.value());
    m_files.erase(it);
    return files;
}

QStringList fileNamesInFolder(const QString& folder, const QString& pattern)
{
    const QString base = withSlash(folder);
    QStringList names;
    names.reserve(100);
    for (const fs::Entry& e : fileEntriesInFolder(base, pattern)) {
        // Each name is checked again with lstat, so a file removed since the listing is left out.
        if (isExistingFile(base + e.name))
            names.append(e.name);
    }
    return names;
}

namespace {

// Takes out, for each name of unreadable (in order), the first entry of
// folders equal to it, in one pass over the list.
void removeUnreadable(QStringList& folders, const QStringList& unreadable)
{
    if (unreadable.isEmpty())
        return;
    // Counting per name handles duplicates: with folders "a/", "b/", "a/" and "a/" once in
    // unreadable, only the first "a/" is dropped, leaving "b/", "a/".
    QHash<QString, int> pending;
    for (const QString& u : unreadable)
        ++pending[u];
    QStringList kept;
    kept.reserve(folders.size());
    for (const QString& f : std::as_const(folders)) {
        auto it = pending.find(f);
        if (it != pending.end() && it.value() > 0) {
            --it.value();
            continue;
        }
        kept.append(f);
    }
    folders = kept;
}

// The search, with one addition for the caller: *checkedFrom receives the
// position in folders from which the entries were appended by this call,
// after passing the folder tests. The caller, whose list this is, then need
// not test them a second time.
void scanFolders(EventPump& pump, ErrorSink& errors, QStringList& folders, bool recurse, CodePage codePage,
                 qsizetype* checkedFrom, FolderListings* listings)
{
    using namespace FolderSearchStep;
    Procedure proc(errors);
    // step names the stage in progress so that a failure is reported through proc with where it
    // happened.
    Step step = Start;

    QStringList found;
    QStringList unreadable;
    for (const QString& f : std::as_const(folders)) {
        try {
            step = TestFolder;
            // One reading of the attributes serves the folder test and the
            // system-folder test; no attributes means no folder.
            int attrs = 0;
            try {
                // A folder whose attributes cannot be read is skipped without being counted
                // unreadable, so it stays in the list.
                attrs = fs::attributes(f);
            } catch (const PlatformError&) {
                continue;
            }
            // The path limit is checked on the encoded native bytes, so a path of multi-byte
            // characters reaches it with fewer characters.
            if ((attrs & fs::Directory) == 0 || encodeNativePath(f).size() >= static_cast<size_t>(fs::PathLimit))
                continue;
            step = YieldForFolder;
            // Events are handled once per folder and once per sub-folder entry, so a long walk
            // does not hold them back.
            pump.yield();
            step = TestSystemFolder;
            // The root is exempt from the protected-system-folder test, as it is in the append
            // test below.
            if (!isRootFolder(f) && isProtectedSystemFolder(attrs))
                continue;
            step = ListFolder;
            const std::vector<fs::Entry> entries = fs::listFolder(f);
            // The listing is kept before its entries are looked at, so a folder's files stay kept
            // even when a later step for that folder fails.
            if (listings)
                listings->keep(f, entries);
            for (const fs::Entry& e : entries) {
                if (e.kind != fs::Entry::Folder)
                    continue; // files, and links, which are never entered
                step = YieldForEntry;
                pump.yield();
                step = TestName;
                const QString& n = e.name;
                if (encodeNativePath(n).size() > static_cast<size_t>(fs::NameLimit) ||
                    hasUnrepresentableChars(n, codePage) || n == QLatin1String(".") || n == QLatin1String(".."))
                    continue;
                step = KeepFolder;
                // Child paths are the parent entry plus the name plus "/", which relies on every
                // entry of folders ending with "/".
                found.append(f + n + QLatin1Char('/'));
            }
        } catch (const PlatformError& e) {
            // Only these two errors mark the folder unreadable and take it out of the list; any
            // other failure is reported and the folder stays.
            if (e.number() == PlatformError::PermissionDenied || e.number() == PlatformError::PathNotFound) {
                unreadable.append(f);
            } else {
                proc.report(step, std::current_exception());
            }
        } catch (...) {
            proc.report(step, std::current_exception());
        }
    }
    // An unreadable folder leaves the list: the first entry equal to it.
    removeUnreadable(folders, unreadable);

    // Starts at found's size so that, when no deeper search runs, every found entry is tested
    // again below.
    qsizetype deeperFrom = found.size();
    if (proc.test(TestDeeper, [&] { return recurse && !found.isEmpty(); }))
        proc.run(SearchDeeper, [&] { scanFolders(pump, errors, found, true, codePage, &deeperFrom, listings); });

    if (checkedFrom)
        *checkedFrom = folders.size();
    folders.reserve(folders.size() + found.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        const QString& g = found.at(i);
        // The result keeps breadth-first order: the caller's folders, then this level's children,
        // then each deeper level after the one above it.
        if (i >= deeperFrom) {
            // Deeper folders, tested by the nested search a moment ago.
            pump.yield();
            folders.append(g);
            continue;
        }
        // This level's children were only listed as folders; their attributes are read now, so one
        // that vanished, stopped being a folder or is a protected system folder is not appended.
        proc.run(AppendFolder, [&] {
            int attrs = 0;
            try {
                attrs = fs::attributes(g);
            } catch (const PlatformError&) {
                return; // no longer a folder
            }
            if ((attrs & fs::Directory) == 0)
                return;
            pump.yield();
            if (isRootFolder(g) || !isProtectedSystemFolder(attrs))
                folders.append(g);
        });
    }
}

} // namespace

void extendWithSubfolders(QStringList& folders, bool recurse, EventPump& pump, ErrorSink& errors, CodePage codePage,
                          FolderListings* listings)
{
    // The outermost caller needs no checked position, so none is asked for.
    scanFolders(pump, errors, folders, recurse, codePage, nullptr, listings);
}

FolderTree searchFolderTree(const QString& root, const QString& pattern, EventPump& pump, ErrorSink& errors,
                            CodePage codePage)
{
    FolderTree tree(pattern);
    // The root gets its "/" so that it matches the keys keep stores and the child paths built from
    // it.
    tree.folders = QStringList{withSlash(root)};
    // Passing the tree's listings makes the walk keep every folder's matching files, which
    // visitFoundFiles takes later.
    extendWithSubfolders(tree.folders, true, pump, errors, codePage, &tree.files);
    return tree;
}

void visitFoundFiles(FolderTree& tree, EventPump& pump,
                     const std::function<void(const QString& folder, const std::vector<fs::Entry>& files)>& visit,
                     const std::function<void()>& readFailed)
{
    for (const QString& entry : std::as_const(tree.folders)) {
        pump.yield();
        std::vector<fs::Entry> files;
        try {
            // take hands over what the search kept, or lists the folder now; either can throw when
            // the folder has gone.
            files = tree.files.take(entry);
        } catch (...) {
            // With no handler the failure leaves the whole visit; with one, this folder is skipped
            // and the visit goes on.
            if (!readFailed)
                throw;
            readFailed();
            continue;
        }
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const fs::Entry& e) { return e.name.startsWith(QLatin1Char('~')); }),
                    files.end());
        const QString folder = entry.endsWith(QLatin1Char('/')) ? entry.left(entry.size() - 1) : entry;
        visit(folder, files);
    }
}

} // namespace corvane
