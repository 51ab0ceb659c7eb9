/*
 * Path helpers for folder lists whose entries end with "/", and the attribute tests that decide
 * whether a found file or link may enter the archive list.
 */
#include "core/archive_list/addable_files.h"

#include "core/folder_tree/folder_search.h"
#include "platform/file_system.h"

namespace corvane {

QStringList startFolderList(const QString& folder)
{
    if (folder.endsWith(QLatin1Char('/')))
        return QStringList{folder};
    return QStringList{folder + QLatin1Char('/')};
}

// Example: "/data/" becomes "/data", and the root "/" becomes the empty string, so adding "/" +
// name gives back a path with a single slash.
QString withoutTrailingSeparator(const QString& folderEntry)
{
    return folderEntry.endsWith(QLatin1Char('/')) ? folderEntry.left(folderEntry.size() - 1) : folderEntry;
}

bool isAddableFile(const QString& path)
{
    if (!isExistingFile(path))
        return false;
    const int attrs = fs::attributes(path);
    // Requires the archive bit and rejects only the exact value hidden plus archive; hidden
    // together with any further bit still passes.
    return attrs != (fs::Hidden | fs::Archive) && (attrs & fs::Archive) != 0;
}

bool isAddableEntry(const QString& path, const fs::Entry& entry)
{
    switch (entry.kind) {
    case fs::Entry::File:
        if (!entry.name.startsWith(QLatin1Char('.')))
            return true; // archive (32), maybe read-only (33): never 34
        return fs::attributes(path) != (fs::Hidden | fs::Archive);
    case fs::Entry::Link: {
        const int attrs = fs::attributes(path);
        return attrs != (fs::Hidden | fs::Archive) && (attrs & fs::Archive) != 0;
    }
    default:
        // Folders and other entry kinds are never added.
        return false;
    }
}

QString extensionPrompt()
{
    return QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all "
                          "doc files, etc.)");
}

} // namespace corvane
