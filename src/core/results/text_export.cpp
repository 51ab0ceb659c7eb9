#include "core/results/text_export.h"

#include "core/results/results_store.h"
#include "platform/clipboard.h"
#include "platform/event_pump.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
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
            const QString cell = table.cellText(i, c);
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

} // namespace

const char* lineEndBytes(LineEnd lineEnd)
{
    switch (lineEnd) {
    case LineEnd::Lf:
        return "\n";
    case LineEnd::Nul:
        return "\0";
    case LineEnd::CrLf:
        break;
    }
    return "\r\n";
}

size_t lineEndSize(LineEnd lineEnd)
{
    return lineEnd == LineEnd::CrLf ? 2 : 1;
}

TextFileSaver::TextFileSaver(const QString& target, LineEnd lineEnd) : m_target(target), m_lineEnd(lineEnd) {}

TextFileSaver::~TextFileSaver()
{
    discard();
}

QString TextFileSaver::temporaryPath() const
{
    return decodeNativePath(m_tempPath);
}

void TextFileSaver::open()
{
    discard();
    m_finalPath = encodeNativePath(m_target);

    // Saving to a link writes the file it points to, as opening it would.
    struct stat st {};
    if (::lstat(m_finalPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(m_finalPath.c_str(), nullptr)) {
            m_finalPath = resolved;
            std::free(resolved);
        }
    }

    std::string name;
    splitPath(m_finalPath, m_folder, name);
    // The temporary file's name: hidden, beside the target, short enough for
    // the name limit.
    m_stem = "." + name.substr(0, 200) + ".";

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
    }
    if (fd < 0) {
        const int err = errno;
        m_tempPath.clear();
        throw PlatformError::fromErrno(err, m_target);
    }
    m_fd.reset(fd);

    // A file that is replaced keeps its permissions (and, where allowed, its
    // owner), as it would when truncated in place.
    struct stat old {};
    m_replacing = ::stat(m_finalPath.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (m_replacing) {
        if (::fchown(m_fd.get(), old.st_uid, old.st_gid) != 0) {
            // Not allowed for another user's file; the bits still follow.
        }
        ::fchmod(m_fd.get(), old.st_mode & 07777);
    }

    if (!m_buffer)
        m_buffer.reset(new char[BufferSize]);
    m_used = 0;
}

std::string TextFileSaver::nextTemporaryName() const
{
    const QByteArray tag = QByteArray::number(QRandomGenerator::global()->generate(), 36);
    return m_folder + m_stem + tag.toStdString() + ".tmp";
}

void TextFileSaver::writeAll(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(m_fd.get(), data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw PlatformError::fromErrno(errno, m_target);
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
    if (!m_fd.isValid())
        throw PlatformError(QStringLiteral("Bad file name or number"), 52);
    const size_t endSize = lineEndSize(m_lineEnd);
    if (BufferSize - m_used < size + endSize)
        flush();
    if (size + endSize > BufferSize) {
        writeAll(data, size);
        writeAll(lineEndBytes(m_lineEnd), endSize);
        return;
    }
    char* out = m_buffer.get() + m_used;
    std::memcpy(out, data, size);
    std::memcpy(out + size, lineEndBytes(m_lineEnd), endSize);
    m_used += size + endSize;
}

void TextFileSaver::commit()
{
    if (!m_fd.isValid())
        throw PlatformError(QStringLiteral("Bad file name or number"), 52);
    flush();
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
