#include "platform/file_system.h"

#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace fs {

namespace {

[[noreturn]] void fail(int err, const QString& path)
{
    throw PlatformError::fromErrno(err, path);
}

QString baseName(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

Entry::Kind kindOf(int dirfd, const char* name, unsigned char type)
{
    if (type == DT_UNKNOWN) {
        // The file system does not say in the listing: ask for the name itself.
        struct stat st {};
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                type = DT_DIR;
            else if (S_ISREG(st.st_mode))
                type = DT_REG;
            else if (S_ISLNK(st.st_mode))
                type = DT_LNK;
        }
    }
    switch (type) {
    case DT_DIR:
        return Entry::Folder;
    case DT_REG:
        return Entry::File;
    case DT_LNK:
        return Entry::Link;
    default:
        return Entry::Other;
    }
}

constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Bytes asked for in one read of a folder listing.
constexpr size_t ListingBlock = 32768;

int openFolderNative(const std::string& native, UniqueFd& folder)
{
    folder.reset(::open(native.c_str(), FolderFlags));
    if (folder.isValid())
        return 0;
    if (errno != ENAMETOOLONG)
        return errno;
    // One name at a time, as the system would walk the path: the folders on
    // the way need only be searchable (O_PATH), links among them followed.
    UniqueFd at;
    if (native.front() == '/') {
        at.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!at.isValid())
            return errno;
    }
    size_t pos = 0;
    std::string last;
    while (pos < native.size()) {
        size_t slash = native.find('/', pos);
        if (slash == std::string::npos)
            slash = native.size();
        std::string name = native.substr(pos, slash - pos);
        pos = slash + 1;
        if (name.empty())
            continue;
        if (!last.empty()) {
            UniqueFd next(::openat(at.isValid() ? at.get() : AT_FDCWD, last.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!next.isValid())
                return errno;
            at = std::move(next);
        }
        last = std::move(name);
    }
    folder.reset(::openat(at.isValid() ? at.get() : AT_FDCWD, last.empty() ? "." : last.c_str(), FolderFlags));
    return folder.isValid() ? 0 : errno;
}

// How many folder handles a removal keeps open at most. Deeper folders are
// reached again from their child's ".." when the removal climbs back.
constexpr size_t RemovalHandles = 16;

// One folder being emptied by removeTree.
struct RemovalFrame {
    std::string name; // inside the folder of the frame below (the first: inside the base)
    UniqueFd fd;      // closed while the frame is far from the top
    dev_t dev = 0;    // what fd must be when it is opened again
    ino_t ino = 0;
    std::vector<NativeEntry> entries;
    size_t next = 0;
};

// The path of a frame's entry, for a failure's description only.
QString shownRemovalPath(const QString& root, const std::vector<RemovalFrame>& frames, size_t depth,
                         const std::string& name)
{
    QString shown = root;
    for (size_t i = 1; i <= depth && i < frames.size(); ++i)
        shown += QLatin1Char('/') + decodeNativePath(frames[i].name);
    if (!name.empty())
        shown += QLatin1Char('/') + decodeNativePath(name);
    return shown;
}

// Opens the folder `name` inside parent to be emptied: never through a link;
// a folder without permissions that the user owns is opened up first.
int openForRemoval(int parent, const std::string& name, RemovalFrame& frame)
{
    frame.fd.reset(::openat(parent, name.c_str(), FolderFlags | O_NOFOLLOW));
    if (!frame.fd.isValid() && errno == EACCES) {
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && ::fchmodat(parent, name.c_str(), 0700, 0) == 0)
            frame.fd.reset(::openat(parent, name.c_str(), FolderFlags | O_NOFOLLOW));
    }
    if (!frame.fd.isValid())
        return errno;
    struct stat self {};
    if (::fstat(frame.fd.get(), &self) != 0)
        return errno;
    frame.dev = self.st_dev;
    frame.ino = self.st_ino;
    // Make sure names inside can be removed.
    if ((self.st_mode & 0700) != 0700 && self.st_uid == ::geteuid())
        ::fchmod(frame.fd.get(), 0700);
    frame.name = name;
    return readFolder(frame.fd.get(), frame.entries);
}

bool isSameFolder(int fd, const RemovalFrame& frame)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == frame.dev && st.st_ino == frame.ino;
}

// Opens frames[depth] again after its handle was given up: from its child's
// "..", or else name by name from the nearest frame below that is still open
// (or the base). Either way it must be the very folder it was.
int reopenFrame(std::vector<RemovalFrame>& frames, size_t depth, int childFd, int base)
{
    RemovalFrame& frame = frames[depth];
    UniqueFd up(::openat(childFd, "..", FolderFlags));
    if (up.isValid() && isSameFolder(up.get(), frame)) {
        frame.fd = std::move(up);
        return 0;
    }
    size_t from = depth;
    while (from > 0 && !frames[from - 1].fd.isValid())
        --from;
    UniqueFd at;
    for (size_t i = from; i <= depth; ++i) {
        const int parent = i == 0 ? base : (i == from ? frames[i - 1].fd.get() : at.get());
        UniqueFd next(::openat(parent, frames[i].name.c_str(), FolderFlags | O_NOFOLLOW));
        if (!next.isValid())
            return errno;
        at = std::move(next);
    }
    if (!isSameFolder(at.get(), frame))
        return ESTALE; // moved away while it was being emptied
    frame.fd = std::move(at);
    return 0;
}

// Empties and removes the folder `name` inside the open folder base (or the
// current folder), one entry at a time, without recursion. At most
// RemovalHandles handles are open at once, whatever the depth, and every
// handle is closed on every way out.
void removeTreeAt(int base, const std::string& name, const QString& shownPath)
{
    std::vector<RemovalFrame> frames;
    frames.emplace_back();
    if (const int err = openForRemoval(base, name, frames.back()))
        fail(err, shownPath);
    size_t openHandles = 1;
    while (!frames.empty()) {
        const size_t depth = frames.size() - 1;
        RemovalFrame& top = frames.back();
        if (top.next < top.entries.size()) {
            const NativeEntry& e = top.entries[top.next++];
            if (e.kind != Entry::Folder) {
                if (::unlinkat(top.fd.get(), e.name.c_str(), 0) != 0 && errno != ENOENT)
                    fail(errno, shownRemovalPath(shownPath, frames, depth, e.name));
                continue;
            }
            if (openHandles >= RemovalHandles) {
                // The open frames are always the top ones: give up the
                // lowest of them; it is opened again on the way back up.
                frames[frames.size() - openHandles].fd.reset();
                --openHandles;
            }
            RemovalFrame child;
            const int err = openForRemoval(top.fd.get(), e.name, child);
            if (err == ENOENT)
                continue; // gone already
            if (err == ENOTDIR || err == ELOOP) {
                // No longer a folder: remove whatever stands there now.
                if (::unlinkat(top.fd.get(), e.name.c_str(), 0) != 0 && errno != ENOENT)
                    fail(errno, shownRemovalPath(shownPath, frames, depth, e.name));
                continue;
            }
            if (err != 0)
                fail(err, shownRemovalPath(shownPath, frames, depth, e.name));
            frames.push_back(std::move(child));
            ++openHandles;
            continue;
        }
        // The folder is empty: remove it from the folder it stands in.
        int parent = base;
        if (depth > 0) {
            RemovalFrame& below = frames[depth - 1];
            if (!below.fd.isValid()) {
                if (const int err = reopenFrame(frames, depth - 1, top.fd.get(), base))
                    fail(err, shownRemovalPath(shownPath, frames, depth - 1, {}));
                ++openHandles;
            }
            parent = below.fd.get();
        }
        top.fd.reset();
        --openHandles;
        const std::string topName = std::move(top.name);
        frames.pop_back();
        if (::unlinkat(parent, topName.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            fail(errno, depth == 0 ? shownPath : shownRemovalPath(shownPath, frames, depth - 1, topName));
    }
}

} // namespace

bool listingLess(const QString& a, const QString& b)
{
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return a < b;
}

std::vector<Entry> listFolder(const QString& folder)
{
    const std::string native = encodeNativePath(folder);
    UniqueDir dir(::opendir(native.c_str()));
    if (!dir)
        fail(errno, folder);
    std::vector<Entry> out;
    errno = 0;
    while (dirent* e = ::readdir(dir.get())) {
        const char* n = e->d_name;
        if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0))
            continue;
        const Entry::Kind kind = kindOf(::dirfd(dir.get()), n, e->d_type);
        out.push_back(Entry{decodeNativePath(n, std::strlen(n)), kind});
    }
    const int err = errno;
    dir.reset();
    if (err != 0)
        fail(err, folder);
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return listingLess(a.name, b.name); });
    return out;
}

int attributes(const QString& path)
{
    const std::string native = encodeNativePath(path);
    struct stat lst {};
    if (::lstat(native.c_str(), &lst) != 0)
        fail(errno, path);
    int attrs = 0;
    struct stat st = lst;
    if (S_ISLNK(lst.st_mode)) {
        attrs |= ReparsePoint;
        if (::stat(native.c_str(), &st) != 0)
            st = lst; // a dangling link: describe the link itself
    }
    if (S_ISDIR(st.st_mode))
        attrs |= Directory;
    else if (S_ISREG(st.st_mode))
        attrs |= Archive;
    if ((st.st_mode & S_IWUSR) == 0 && !S_ISLNK(st.st_mode))
        attrs |= ReadOnly;
    if (baseName(path).startsWith(QLatin1Char('.')))
        attrs |= Hidden;
    return attrs;
}

bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(encodeNativePath(path).c_str(), &st) == 0;
}

bool isFolder(const QString& path)
{
    struct stat st {};
    return ::stat(encodeNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(encodeNativePath(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void makeFolder(const QString& path, unsigned mode)
{
    if (::mkdir(encodeNativePath(path).c_str(), static_cast<mode_t>(mode)) != 0)
        fail(errno, path);
    // The process umask may have narrowed the bits; set them exactly.
    ::chmod(encodeNativePath(path).c_str(), static_cast<mode_t>(mode));
}

void writeNewFile(const QString& path, const QByteArray& bytes, unsigned mode)
{
    const UniqueFd file(::open(encodeNativePath(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               static_cast<mode_t>(mode)));
    if (!file.isValid())
        fail(errno, path);
    const int fd = file.get();
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, path);
        }
        data += n;
        left -= n;
    }
    ::fchmod(fd, static_cast<mode_t>(mode));
}

QByteArray readFile(const QString& path)
{
    const UniqueFd file(::open(encodeNativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isValid())
        fail(errno, path);
    const int fd = file.get();
    QByteArray out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, path);
        }
        if (n == 0)
            break;
        out.append(buf, n);
    }
    return out;
}

void removeFile(const QString& path)
{
    if (::unlink(encodeNativePath(path).c_str()) != 0)
        fail(errno, path);
}

void removeTree(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const std::string native = encodeNativePath(p);
    int base = AT_FDCWD;
    std::string name = native;
    UniqueFd parent;
    struct stat st {};
    int err = ::lstat(native.c_str(), &st) == 0 ? 0 : errno;
    if (err == ENAMETOOLONG) {
        // Too long a path for the system: reach the folder from its parent,
        // which is opened one name at a time.
        const size_t slash = native.rfind('/');
        if (slash != std::string::npos && slash + 1 < native.size()) {
            err = openFolderNative(native.substr(0, slash == 0 ? 1 : slash), parent);
            if (err == 0) {
                base = parent.get();
                name = native.substr(slash + 1);
                err = ::fstatat(base, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
            }
        }
    }
    if (err != 0)
        fail(err, p);
    if (!S_ISDIR(st.st_mode)) {
        // A link in place of the folder: remove the link, not its target.
        if (::unlinkat(base, name.c_str(), 0) != 0)
            fail(errno, p);
        return;
    }
    removeTreeAt(base, name, p);
}

int openFolder(const QString& path, UniqueFd& folder)
{
    return openFolderNative(encodeNativePath(path), folder);
}

int openFolderAt(int parent, const std::string& name, UniqueFd& folder)
{
    folder.reset(::openat(parent, name.c_str(), FolderFlags | O_NOFOLLOW));
    return folder.isValid() ? 0 : errno;
}

int readFolder(int folder, std::vector<NativeEntry>& entries)
{
    // The listing is read straight from the handle, in large blocks.
    std::unique_ptr<char[]> buffer(new char[ListingBlock]);
    for (;;) {
        const ssize_t n = ::getdents64(folder, buffer.get(), ListingBlock);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buffer.get() + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if ((name[0] == '.' && name[1] == 0) || (name[0] == '.' && name[1] == '.' && name[2] == 0))
                continue;
            entries.push_back(NativeEntry{std::string(name), kindOf(folder, name, e->d_type)});
        }
    }
}

unsigned ownerOf(const QString& path)
{
    struct stat st {};
    if (::lstat(encodeNativePath(path).c_str(), &st) != 0)
        fail(errno, path);
    return st.st_uid;
}

unsigned permissionsOf(const QString& path)
{
    struct stat st {};
    if (::lstat(encodeNativePath(path).c_str(), &st) != 0)
        fail(errno, path);
    return st.st_mode & 07777;
}

QString temporaryFolder()
{
    const QByteArray temp = qgetenv("TEMP");
    if (!temp.isEmpty())
        return decodeNativePath(temp.toStdString());
    return QDir::tempPath();
}

} // namespace fs

} // namespace corvane
