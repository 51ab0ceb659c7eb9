#include "platform/safe_file_writer.h"

#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane {

namespace {

// How many links a target may lead through: the kernel's own limit for one
// path.
constexpr int MaxLinks = 40;

// The folder part of a byte path ("" when it has none) and its last name.
void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder.clear();
        name = path;
    } else {
        folder = path.substr(0, slash + 1);
        name = path.substr(slash + 1);
    }
}

// The text of a link; 0, or the errno of the failure.
int readLinkText(const std::string& path, std::string& to)
{
    std::string text(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0)
            return errno;
        if (static_cast<size_t>(n) < text.size()) {
            text.resize(static_cast<size_t>(n));
            to.swap(text);
            return 0;
        }
        text.resize(text.size() * 2);
    }
}

bool isSpecialFile(mode_t mode)
{
    return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

// A write to a pipe or socket whose reader went away fails with EPIPE, and
// the kernel also sends SIGPIPE, which would end the program. While a hold
// lives, SIGPIPE is held back for this thread; one raised by the writes is
// taken off again before it is let through.
class SigpipeHold {
public:
    explicit SigpipeHold(bool active)
    {
        if (!active)
            return;
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        m_wasPending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        m_active = ::pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old) == 0;
    }
    ~SigpipeHold()
    {
        if (m_active)
            ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;

    // A write failed with EPIPE: the SIGPIPE it raised is pending; take it.
    void brokenPipe()
    {
        if (!m_active || m_wasPending)
            return;
        const timespec zero{};
        while (::sigtimedwait(&m_pipe, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t m_pipe{};
    sigset_t m_old{};
    bool m_active = false;
    bool m_wasPending = false;
};

} // namespace

SafeFileWriter::SafeFileWriter(const QString& target) : m_target(target) {}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

QString SafeFileWriter::temporaryPath() const
{
    return decodeNativePath(m_tempPath);
}

void SafeFileWriter::fail(int err) const
{
    const PlatformError e = PlatformError::fromErrno(err, m_target);
    if (!m_emptied)
        throw e;
    throw PlatformError(e.description() +
                            QStringLiteral(". The file was being written in place, because no temporary "
                                           "file can be made in its folder, so its old contents are lost."),
                        e.number());
}

std::string SafeFileWriter::resolveLinks(const std::string& path) const
{
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        if (links == MaxLinks)
            fail(ELOOP);
        std::string to;
        if (const int err = readLinkText(current, to))
            fail(err);
        if (to.empty())
            fail(ENOENT);
        if (to.front() != '/') {
            // A relative link is read from the folder that holds it.
            std::string folder;
            std::string name;
            splitPath(current, folder, name);
            to.insert(0, folder);
        }
        current.swap(to);
    }
}

void SafeFileWriter::open()
{
    discard();
    m_mode = Mode::Replace;
    m_replacing = false;
    m_emptied = false;
    m_brokenPipe = false;
    m_syncOnCommit = false;
    const std::string named = encodeNativePath(m_target);

    // A device, pipe or socket (also one reached through links) is written
    // into, never replaced: replacing it with a file would take it away
    // from everything else that uses it.
    struct stat st {};
    if (::stat(named.c_str(), &st) == 0 && isSpecialFile(st.st_mode)) {
        m_finalPath = named;
        openSpecial(st.st_mode & S_IFMT);
    } else {
        // Saving to a link writes the file it leads to, as opening it would;
        // a link that leads nowhere yet gets its file made where it points.
        m_finalPath = resolveLinks(named);
        const bool present = ::lstat(m_finalPath.c_str(), &st) == 0;

        std::string name;
        splitPath(m_finalPath, m_folder, name);
        // The temporary file's name: hidden, beside the target, short enough
        // for the name limit.
        m_stem = "." + name.substr(0, 200) + ".";

        const int fd = openTemporary();
        if (fd >= 0) {
            m_fd.reset(fd);
            // A file that is replaced keeps its permissions (and, where
            // allowed, its owner), as it would when truncated in place.
            m_replacing = present && S_ISREG(st.st_mode);
            if (m_replacing) {
                if (::fchown(m_fd.get(), st.st_uid, st.st_gid) != 0) {
                    // Not allowed for another user's file; the bits still follow.
                }
                ::fchmod(m_fd.get(), st.st_mode & 07777);
            }
        } else {
            const int err = errno;
            // No file can be made in the folder, but the file there may still
            // be writable: then it is written where it is.
            if (present && S_ISREG(st.st_mode) && (err == EACCES || err == EPERM))
                openInPlace();
            else
                fail(err);
        }
    }

    if (!m_buffer)
        m_buffer.reset(new char[BufferSize]);
    m_used = 0;
}

int SafeFileWriter::openTemporary()
{
    // A nameless file in the target's folder: if the program ends before the
    // commit, it vanishes with the process and leaves nothing behind. Where
    // the file system has no nameless files, a hidden named one is made.
    int fd = ::open(m_folder.empty() ? "." : m_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_tempPath = nextTemporaryName();
            fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0 || errno != EEXIST)
                break;
        }
        if (fd < 0) {
            const int err = errno;
            m_tempPath.clear();
            errno = err;
        }
    }
    return fd;
}

void SafeFileWriter::openInPlace()
{
    // Without waiting, should the name have become a pipe meanwhile.
    const int fd = ::open(m_finalPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        fail(errno);
    m_fd.reset(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(errno);
    if (!S_ISREG(st.st_mode)) {
        m_fd.reset();
        throw PlatformError(QStringLiteral("The file changed while it was opened: ") + m_target);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail(errno);
    // The old contents stay until the first bytes go out (emptyInPlace).
    m_mode = Mode::InPlace;
}

void SafeFileWriter::openSpecial(mode_t kind)
{
    m_mode = Mode::Special;
    m_brokenPipe = kind == S_IFIFO || kind == S_IFSOCK;
    m_syncOnCommit = kind == S_IFBLK;

    if (kind == S_IFSOCK) {
        // A socket is connected to, as a program listening there expects.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            fail(errno);
        m_fd.reset(fd);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string where = m_finalPath;
        UniqueFd name;
        if (where.size() >= sizeof(address.sun_path)) {
            // Too long for a socket address: reached through a descriptor of
            // the name instead.
            name.reset(::open(m_finalPath.c_str(), O_PATH | O_CLOEXEC));
            if (!name.isValid())
                fail(errno);
            where = "/proc/self/fd/" + std::to_string(name.get());
        }
        std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
            fail(errno);
        return;
    }

    // Opened without waiting: a pipe that no program reads from fails at
    // once (ENXIO) instead of holding the program until a reader comes, and
    // a device that would wait for a line opens at once too. The writes then
    // wait as usual.
    const int fd = ::open(m_finalPath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENXIO && kind == S_IFIFO)
            throw PlatformError(QStringLiteral("No program is reading from the pipe: ") + m_target);
        fail(err);
    }
    m_fd.reset(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        fail(errno);
    if ((st.st_mode & S_IFMT) != kind) {
        m_fd.reset();
        throw PlatformError(QStringLiteral("The file changed while it was opened: ") + m_target);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        fail(errno);
}

void SafeFileWriter::emptyInPlace()
{
    if (m_mode != Mode::InPlace || m_emptied)
        return;
    if (::ftruncate(m_fd.get(), 0) != 0)
        fail(errno);
    m_emptied = true;
}

std::string SafeFileWriter::nextTemporaryName() const
{
    const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate(), 36);
    return m_folder + m_stem + tag.toStdString() + ".tmp";
}

void SafeFileWriter::writeAll(const char* data, size_t size)
{
    if (size == 0)
        return;
    emptyInPlace();
    SigpipeHold hold(m_brokenPipe);
    while (size > 0) {
        const ssize_t n = ::write(m_fd.get(), data, size);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            if (err == EPIPE)
                hold.brokenPipe();
            fail(err);
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
}

void SafeFileWriter::failNotOpen() const
{
    throw PlatformError(QStringLiteral("Bad file name or number"), PlatformError::BadFileNameOrNumber);
}

char* SafeFileWriter::room(size_t size)
{
    if (!m_fd.isValid())
        failNotOpen();
    if (BufferSize - m_used < size)
        flush();
    return m_buffer.get() + m_used;
}

void SafeFileWriter::advance(size_t size)
{
    m_used += size;
}

void SafeFileWriter::write(const char* data, size_t size)
{
    if (size <= BufferSize) {
        std::memcpy(room(size), data, size);
        advance(size);
        return;
    }
    // More than the buffer holds: what is buffered goes first, then the
    // bytes themselves.
    if (!m_fd.isValid())
        failNotOpen();
    flush();
    writeAll(data, size);
}

void SafeFileWriter::flush()
{
    if (m_used == 0)
        return;
    const size_t used = m_used;
    m_used = 0; // what failed to go out is not tried again
    writeAll(m_buffer.get(), used);
}

void SafeFileWriter::commit()
{
    if (!m_fd.isValid())
        failNotOpen();
    flush();

    if (m_mode != Mode::Replace) {
        // Written where it is: an empty save empties the file too, and the
        // bytes of a file (or a disk) reach it before the save counts as
        // done, so a late write failure still shows.
        emptyInPlace();
        if ((m_mode == Mode::InPlace || m_syncOnCommit) && ::fsync(m_fd.get()) != 0 && errno != EINVAL &&
            errno != EROFS)
            fail(errno);
        if (!m_fd.close())
            fail(errno);
        return;
    }

    // When a file is replaced, the new bytes reach the disk before the name
    // moves over it, so even a crash right after the rename leaves one whole
    // file or the other. A new file has nothing to lose and skips the wait.
    if (m_replacing && ::fsync(m_fd.get()) != 0 && errno != EINVAL && errno != EROFS)
        throw PlatformError::fromErrno(errno, m_target);
    if (m_tempPath.empty()) {
        // Give the nameless file a name beside the target, to rename.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd.get());
        int err = 0;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = nextTemporaryName();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                m_tempPath = candidate;
                err = 0;
                break;
            }
            err = errno;
            if (err != EEXIST)
                break;
        }
        if (m_tempPath.empty())
            throw PlatformError::fromErrno(err, m_target);
    }
    if (!m_fd.close()) {
        const int err = errno;
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        throw PlatformError::fromErrno(err, m_target);
    }
    if (::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0) {
        const int err = errno;
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
        throw PlatformError::fromErrno(err, m_target);
    }
    m_tempPath.clear();
}

void SafeFileWriter::discard()
{
    m_fd.reset();
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_used = 0;
}

} // namespace corvane
