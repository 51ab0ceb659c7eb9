#include "programs/corvane-list/terminal_progress.h"
#include "platform/write_all.h"

#include "platform/native_path.h"

#include <cerrno>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace corvane {

namespace {

// Moves to the start of the line and erases it to its end.
constexpr const char* WipeLine = "\r\033[K";

} // namespace

TerminalProgress::TerminalProgress(int fd) : m_fd(fd), m_terminal(::isatty(fd) == 1) {}

TerminalProgress::~TerminalProgress()
{
    clear();
}

int TerminalProgress::columns() const
{
    winsize size{};
    if (::ioctl(m_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void TerminalProgress::showArchive(int64_t index, int64_t total, const QString& archive)
{
    if (!m_terminal)
        return;
    const QString counter = QStringLiteral("[%1/%2] ").arg(index).arg(total);
    // A line longer than the terminal would wrap, and the carriage return
    // would then rewrite only its last part: a long path keeps its end, the
    // archive's own name.
    const int room = columns() - 1 - static_cast<int>(counter.size());
    QString shown = archive;
    if (room > 3 && shown.size() > room)
        shown = QStringLiteral("...") + shown.right(room - 3);
    // Control characters in a name would move the cursor.
    for (QChar& c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    write(WipeLine + encodeNativePath(counter + shown));
    m_shown = true;
}

void TerminalProgress::clear()
{
    if (!m_shown)
        return;
    write(WipeLine);
    m_shown = false;
}

void TerminalProgress::write(const std::string& bytes)
{
    // The progress line is a courtesy: a failed write is never a failure.
    (void)writeAll(m_fd, bytes.data(), bytes.size());
}

} // namespace corvane
