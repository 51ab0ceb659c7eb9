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

// Empties and removes the folder `name` below the open folder dirfd. One
// folder handle stays open per level while it descends, and every handle is
// closed on every way out.
void removeTreeAt(int dirfd, const char* name, const QString& shownPath)
{
    UniqueFd fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid() && errno == EACCES) {
        // A folder extracted without permissions: open it up if it is ours.
        struct stat st {};
        if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            ::fchmodat(dirfd, name, 0700, 0) == 0)
            fd.reset(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!fd.isValid())
        fail(errno, shownPath);
    // Make sure names inside can be removed.
    struct stat self {};
    if (::fstat(fd.get(), &self) == 0 && (self.st_mode & 0700) != 0700 && self.st_uid == ::geteuid())
        ::fchmod(fd.get(), 0700);
    UniqueDir dir(::fdopendir(fd.get()));
    if (!dir)
        fail(errno, shownPath);
    fd.release(); // the listing owns the descriptor now
    std::vector<std::pair<std::string, bool>> names;
    while (dirent* e = ::readdir(dir.get())) {
        const char* n = e->d_name;
        if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0))
            continue;
        bool isDir = false;
        if (e->d_type == DT_DIR) {
            isDir = true;
        } else if (e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(dir.get()), n, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        names.emplace_back(n, isDir);
    }
    const int inner = ::dirfd(dir.get());
    for (const auto& [n, isDir] : names) {
        const QString child = shownPath + QLatin1Char('/') + decodeNativePath(n);
        if (isDir)
            removeTreeAt(inner, n.c_str(), child);
        else if (::unlinkat(inner, n.c_str(), 0) != 0 && errno != ENOENT)
            fail(errno, child);
    }
    dir.reset();
    if (::unlinkat(dirfd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
        fail(errno, shownPath);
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
        Entry::Kind kind = Entry::Other;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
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
            kind = Entry::Folder;
            break;
        case DT_REG:
            kind = Entry::File;
            break;
        case DT_LNK:
            kind = Entry::Link;
            break;
        default:
            kind = Entry::Other;
            break;
        }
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
    struct stat st {};
    const std::string native = encodeNativePath(p);
    if (::lstat(native.c_str(), &st) != 0)
        fail(errno, p);
    if (!S_ISDIR(st.st_mode)) {
        // A link in place of the folder: remove the link, not its target.
        removeFile(p);
        return;
    }
    removeTreeAt(AT_FDCWD, native.c_str(), p);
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
