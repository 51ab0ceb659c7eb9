#include "core/results/text_export.h"

#include "core/results/results_store.h"
#include "platform/clipboard.h"
#include "platform/event_pump.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QRandomGenerator>

#include <algorithm>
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
#include <vector>

namespace corvane {

// ---- clipboard copy ----

int ResultsTable::rowCount() const
{
    return m_results.count();
}

QString ResultsTable::cellText(int row, int column) const
{
    // The results list has one column and no sub-items.
    return column == 1 ? m_results.textAt(row) : QString();
}

bool ResultsTable::checked(int row) const
{
    return m_results.checkedAt(row);
}

QString alignedTextOfCheckedRows(EventPump& pump, const ExportTable& table)
{
    const int columns = table.columnCount();
    const int rows = table.rowCount();

    // Widths over all rows, checked or not.
    std::vector<qsizetype> width(static_cast<size_t>(columns) + 1, 0);
    for (int j = 1; j <= rows; ++j) {
        pump.yield();
        for (int c = 1; c <= columns; ++c) {
            const qsizetype length = table.cellText(j, c).size();
            if (width[static_cast<size_t>(c)] < length)
                width[static_cast<size_t>(c)] = length;
        }
    }

    QString text;
    for (int i = 1; i <= rows; ++i) {
        pump.yield();
        if (!table.checked(i))
            continue;
        for (int c = 1; c <= columns; ++c) {
            pump.yield();
            // A cell is copied as shown: a CR, LF or TAB in a name would
            // break the line or its columns (row_text.h).
            const QString cell = rowText(table.cellText(i, c));
            text += cell;
            // The last cell's padding would only be cut again with the line's
            // trailing spaces (the cut stops at the TAB before it), so it is
            // left out.
            const qsizetype w = width[static_cast<size_t>(c)];
            if (c < columns && w >= cell.size())
                text.resize(text.size() + (w - cell.size()), QLatin1Char(' '));
            text += QLatin1Char('\t');
        }
        // The TAB after the last cell goes, then the spaces at the line's end.
        if (!text.isEmpty())
            text.chop(1);
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
            --end;
        text.truncate(end);
        text += QLatin1String("\r\n");
    }
    return text;
}

void copyCheckedRows(Clipboard& clipboard, EventPump& pump, const ExportTable& table)
{
    if (table.rowCount() == 0)
        return;
    const QString text = alignedTextOfCheckedRows(pump, table);
    clearClipboard(clipboard);
    setClipboardText(clipboard, text, 0);
}

void clearClipboard(Clipboard& clipboard)
{
    for (int attempt = 1; attempt <= ClipboardAttempts; ++attempt) {
        try {
            clipboard.clear();
            return;
        } catch (const std::exception&) {
            // Another program holds the clipboard; try again.
        }
    }
}

void setClipboardText(Clipboard& clipboard, const QString& text, int format)
{
    for (int attempt = 1; attempt <= ClipboardAttempts; ++attempt) {
        try {
            clipboard.setText(text, format);
            return;
        } catch (const std::exception&) {
            // Another program holds the clipboard; try again.
        }
    }
}

// ---- saving as a text file ----

namespace {

constexpr size_t BufferSize = 1 << 20;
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

TextFileSaver::TextFileSaver(const QString& target, LineEnd lineEnd) : m_target(target), m_lineEnd(lineEnd) {}

TextFileSaver::~TextFileSaver()
{
    discard();
}

QString TextFileSaver::temporaryPath() const
{
    return decodeNativePath(m_tempPath);
}

void TextFileSaver::fail(int err) const
{
    const PlatformError e = PlatformError::fromErrno(err, m_target);
    if (!m_emptied)
        throw e;
    throw PlatformError(e.description() +
                            QStringLiteral(". The file was being written in place, because no temporary "
                                           "file can be made in its folder, so its old contents are lost."),
                        e.number());
}

std::string TextFileSaver::resolveLinks(const std::string& path) const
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

void TextFileSaver::open()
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

int TextFileSaver::openTemporary()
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

void TextFileSaver::openInPlace()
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

void TextFileSaver::openSpecial(mode_t kind)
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

void TextFileSaver::emptyInPlace()
{
    if (m_mode != Mode::InPlace || m_emptied)
        return;
    if (::ftruncate(m_fd.get(), 0) != 0)
        fail(errno);
    m_emptied = true;
}

std::string TextFileSaver::nextTemporaryName() const
{
    const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate(), 36);
    return m_folder + m_stem + tag.toStdString() + ".tmp";
}

void TextFileSaver::writeAll(const char* data, size_t size)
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

void TextFileSaver::flush()
{
    if (m_used == 0)
        return;
    const size_t used = m_used;
    m_used = 0; // what failed to go out is not tried again
    writeAll(m_buffer.get(), used);
}

void TextFileSaver::writeLine(const QString& text)
{
    if (!m_fd.isValid())
        throw PlatformError(QStringLiteral("Bad file name or number"), 52);

    const qsizetype n = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const size_t endSize = lineEndSize(m_lineEnd);

    // Plain ASCII goes straight into the buffer; anything else through the
    // lossless file-name encoding (UTF-8, raw bytes for lone surrogates).
    if (static_cast<size_t>(n) + endSize <= BufferSize) {
        if (BufferSize - m_used < static_cast<size_t>(n) + endSize)
            flush();
        char* out = m_buffer.get() + m_used;
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t u = units[i];
            if (u >= 0x80)
                break;
            out[i] = static_cast<char>(u);
        }
        if (i == n) {
            if (!rowsKeptRaw(m_lineEnd))
                replaceControlBytes(out, static_cast<size_t>(n));
            std::memcpy(out + n, lineEndBytes(m_lineEnd), endSize);
            m_used += static_cast<size_t>(n) + endSize;
            return;
        }
    }

    const std::string bytes = encodeNativePath(text);
    writeBytesLine(bytes.data(), bytes.size());
}

void TextFileSaver::writeBytesLine(const char* data, size_t size)
{
    appendLine(data, size, m_lineEnd);
}

void TextFileSaver::writeLineAsIs(const char* data, size_t size)
{
    // As rows ended by NUL bytes are written: raw.
    appendLine(data, size, LineEnd::Nul);
}

void TextFileSaver::appendLine(const char* data, size_t size, LineEnd copyAs)
{
    if (!m_fd.isValid())
        throw PlatformError(QStringLiteral("Bad file name or number"), 52);
    const size_t endSize = lineEndSize(m_lineEnd);
    if (BufferSize - m_used < size + endSize)
        flush();
    if (size + endSize > BufferSize) {
        // A line longer than the buffer goes out through it in pieces.
        while (size > 0) {
            const size_t piece = std::min(size, BufferSize);
            copyRowBytes(m_buffer.get(), data, piece, copyAs);
            writeAll(m_buffer.get(), piece);
            data += piece;
            size -= piece;
        }
        writeAll(lineEndBytes(m_lineEnd), endSize);
        return;
    }
    char* out = m_buffer.get() + m_used;
    copyRowBytes(out, data, size, copyAs);
    std::memcpy(out + size, lineEndBytes(m_lineEnd), endSize);
    m_used += size + endSize;
}

void TextFileSaver::commit()
{
    if (!m_fd.isValid())
        throw PlatformError(QStringLiteral("Bad file name or number"), 52);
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

void TextFileSaver::discard()
{
    m_fd.reset();
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
    m_used = 0;
}

} // namespace corvane
