#pragma once

#include "platform/file_system.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace corvane {

class ErrorSink;
class EventPump;

// The folder-tree search shared by the folder-tree add and the drop, and its
// small helpers (the walk of an extracted archive has its own, see
// extracted_tree_walk.h). Folder paths in a folder list end with
// "/"; names are bare names.

// How characters map to the single-byte codes the name test uses.
enum class CodePage {
    Locale,     // UTF-8: a character's code is its Unicode code point
    Western1252 // the single-byte Western code page 1252
};

// The single-byte code of a character, 63 ("?") when the code page lacks it.
int singleByteCode(QChar c, CodePage codePage);

// True when a name holds a character whose code is below 32, exactly 63, or
// from 127 to 159.
bool hasUnrepresentableChars(const QString& name, CodePage codePage = CodePage::Locale);

// True for an existing plain file or link (links are not followed), false
// for a folder, a missing path and on any failure.
bool isExistingFile(const QString& path);

// Case-insensitive wildcard match: "*" any run, "?" any one character;
// "*.*" matches every name, one without a dot as well.
bool matchesWildcard(const QString& name, const QString& pattern);

// The file entries (plain files and links, never followed) directly in
// folder whose names match pattern, hidden ones included, in the listing
// order, each as the folder's listing described it. Failures go to the
// caller.
std::vector<fs::Entry> fileEntriesInFolder(const QString& folder, const QString& pattern);

// The matching file entries of the folders a search listed, kept for a
// caller that lists the files of the same folders right after the search:
// each folder is then read once instead of twice. Only the entries that
// match the pattern are kept. Keyed by the folder-list entry (with its
// trailing "/").
class FolderListings {
public:
    explicit FolderListings(QString pattern) : m_pattern(std::move(pattern)) {}

    const QString& pattern() const { return m_pattern; }
    // Called by the search with the whole listing of a folder.
    void keep(const QString& folderEntry, const std::vector<fs::Entry>& entries);
    // fileEntriesInFolder(folderEntry, pattern()): what the search kept,
    // given up on return; a folder the search did not list is read now.
    std::vector<fs::Entry> take(const QString& folderEntry);
    bool holds(const QString& folderEntry) const { return m_files.contains(folderEntry); }

private:
    QString m_pattern;
    QHash<QString, std::vector<fs::Entry>> m_files;
};

// The names of the files directly in folder (which may end with "/" or not)
// that match pattern and pass isExistingFile, hidden files included, in the
// listing order. Failures go to the caller.
QStringList fileNamesInFolder(const QString& folder, const QString& pattern);

// Extends folders in place, breadth-first, with every sub-folder below its
// entries that passes the tests. Links are never followed into. Unreadable
// folders are taken out (permission denied, path not found); any other
// failure goes to errors with the folder search's location, and the search
// goes on. With listings, the file entries of every folder it lists are kept
// there.
void extendWithSubfolders(QStringList& folders, bool recurse, EventPump& pump, ErrorSink& errors,
                          CodePage codePage = CodePage::Locale, FolderListings* listings = nullptr);

// A searched tree: its folders in breadth-first order (each ending with "/"),
// the root first, and the matching file entries of each.
struct FolderTree {
    explicit FolderTree(const QString& pattern) : files(pattern) {}
    QStringList folders;
    FolderListings files;
};

// Searches the whole tree below root (with or without its trailing "/") for
// folders, keeping the files that match pattern.
FolderTree searchFolderTree(const QString& root, const QString& pattern, EventPump& pump, ErrorSink& errors,
                            CodePage codePage = CodePage::Locale);

// Hands each folder of a searched tree, in the search's order, to visit: the
// folder without its trailing "/" and its files, less those whose names
// begin with "~" (never listed or added). A folder whose files cannot be read
// (it went away since the search) goes to readFailed, called inside the catch
// block so it can report or rethrow the failure; without one the failure
// goes to the caller. Events run once before each folder.
void visitFoundFiles(FolderTree& tree, EventPump& pump,
                     const std::function<void(const QString& folder, const std::vector<fs::Entry>& files)>& visit,
                     const std::function<void()>& readFailed = {});

// True for the file-system root.
bool isRootFolder(const QString& folder);

} // namespace corvane
