#pragma once

#include "platform/unique_fd.h"

#include <QByteArray>
#include <QString>

#include <string>
#include <vector>

namespace corvane {

// File-system services, by bytes (see native_path.h). Every failure throws
// PlatformError with the system's description and, where it applies, the
// run-time error number 70 (permission denied) or 76 (path not found).
namespace fs {

// File attribute bits as the folder rules use them.
enum Attribute {
    ReadOnly = 1, // the owner cannot write
    Hidden = 2,   // the name begins with "."
    System = 4,   // never set on Linux
    Directory = 16,
    Archive = 32,       // every regular file
    ReparsePoint = 1024 // a symbolic link
};

struct Entry {
    enum Kind { Folder, File, Link, Other };
    QString name;
    Kind kind;
};

// The entries of a folder (not "." and ".."), links not followed, sorted as a
// case-insensitive ordinal comparison with ties broken by the exact name.
std::vector<Entry> listFolder(const QString& folder);

// The order listFolder uses.
bool listingLess(const QString& a, const QString& b);

// Attribute bits of a path. The path itself is followed when it is a link
// (its own link bit is added); throws when nothing is there.
int attributes(const QString& path);

// Something (anything, a dangling link included) is at path.
bool exists(const QString& path);
// A real folder, or a link to one.
bool isFolder(const QString& path);
// A symbolic link, whatever it points to.
bool isLink(const QString& path);

// Creates one folder level with the given permission bits; fails when
// anything is already there.
void makeFolder(const QString& path, unsigned mode);

// Creates a new file exclusively (never through an existing name or link)
// and writes every byte, then closes it.
void writeNewFile(const QString& path, const QByteArray& bytes, unsigned mode);

// Reads a whole file, never through a link.
QByteArray readFile(const QString& path);

// Removes one name: a file or a link (never what it points to).
void removeFile(const QString& path);

// Removes a folder with everything below it. Links are removed, never
// followed; folders without permissions that the user owns are opened up to
// be emptied; names that are not valid UTF-8 go as well. The tree is taken
// apart from open folder handles, a few at a time, so neither its depth nor
// the length of the path above it can leave anything behind.
void removeTree(const QString& path);

// Folder access from open folder handles: no path is ever formed, so neither
// the depth of a tree nor the length of the path above it matters. These
// return 0 or the system's error number, and never throw: the caller decides
// which failures matter.

// Opens the folder at path for reading, links followed as the system follows
// them. A path too long for the system is opened one name at a time.
int openFolder(const QString& path, UniqueFd& folder);

// Opens the folder `name` (one name, as bytes) directly inside the open
// folder `parent` for reading. A link in its place is refused (ELOOP), never
// followed.
int openFolderAt(int parent, const std::string& name, UniqueFd& folder);

// One entry of a folder read from its handle: the name's bytes and its kind
// (links not followed).
struct NativeEntry {
    std::string name;
    Entry::Kind kind;
};

// Appends every entry of the open folder (not "." and "..") to entries, in
// the system's order. Reads from the handle's position on and leaves it at
// the end; no other descriptor is used.
int readFolder(int folder, std::vector<NativeEntry>& entries);

// Owner of the path (the link itself), and its permission bits.
unsigned ownerOf(const QString& path);
unsigned permissionsOf(const QString& path);

// The temporary folder: TEMP when set and not empty, else the platform's.
QString temporaryFolder();

// The platform's path limits: a path of this many bytes or more, and a name
// of more than the name limit, are refused.
constexpr int PathLimit = 4096;
constexpr int NameLimit = 255;

} // namespace fs

} // namespace corvane
