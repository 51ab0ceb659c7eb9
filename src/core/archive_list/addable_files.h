#pragma once

#include "platform/file_system.h"

#include <QString>
#include <QStringList>

namespace corvane {

// The rules for the files that the folder-tree add and the drop put in the
// archive list.

// A fresh folder list holding folder, ending with exactly one "/".
QStringList startFolderList(const QString& folder);

// A folder of a folder list without its trailing "/" ("" for the root).
QString withoutTrailingSeparator(const QString& folderEntry);

// The test a file found in a searched folder must pass before it is
// appended: isExistingFile, attributes not exactly hidden + archive (34), and
// the name, followed when it is a link, leads to a regular file (a link to a
// folder, a dangling link or a link to a device is no archive). Throws
// PlatformError when the attributes cannot be read.
bool isAddableFile(const QString& path);

// The same test for an entry as its folder's listing described it (a plain
// file or a link): a plain file that the listing found exists, and only a
// name that begins with "." can be hidden + archive, so only such a name and
// a link need the file's attributes. This keeps the test from reading the
// attributes of every file of a large tree.
bool isAddableEntry(const QString& path, const fs::Entry& entry);

// The extension prompt of the folder-tree add.
QString extensionPrompt();

} // namespace corvane
