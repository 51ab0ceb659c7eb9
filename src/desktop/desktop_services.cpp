/*
 * Implements the desktop service interfaces with Qt: the clipboard, the default handlers for
 * links, folders and files, the pointer position, file existence, accessibility events and ending
 * the program.
 */
#include "desktop/desktop_services.h"

#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/platform_error.h"

#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace corvane {

void QtClipboard::clear()
{
    QClipboard* cb = QGuiApplication::clipboard();
    // Without a clipboard the call throws instead of doing nothing.
    if (!cb)
        throw PlatformError(QStringLiteral("The clipboard is not available"));
    cb->clear();
}

void QtClipboard::setText(const QString& text, int format)
{
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb)
        throw PlatformError(QStringLiteral("The clipboard is not available"));
    // Format 0 is plain text; any other number goes under its own MIME type, e.g. format 3 as
    // "application/x-corvane-format-3", holding the text's UTF-8 bytes.
    if (format == 0) {
        cb->setText(text);
        return;
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-corvane-format-%1").arg(format), text.toUtf8());
    // The clipboard takes ownership of the QMimeData, so it is never deleted here.
    cb->setMimeData(data);
}

void QtShell::openUrl(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address));
}

void QtShell::openFolder(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void QtShell::openFile(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QPoint DesktopSession::pointerPosition() const
{
    return QCursor::pos();
}

bool DesktopSession::fileExists(const QString& path) const
{
    return fs::exists(path);
}

QAccessible::Event accessibleEventOf(AssistiveTechnology::Change change)
{
    // The enumeration has one change, and it maps to SelectionWithin.
    switch (change) {
    case AssistiveTechnology::Change::SelectionWithin:
        break;
    }
    return QAccessible::SelectionWithin;
}

void QtAssistiveTechnology::tell(QObject* control, Change change)
{
    QAccessibleEvent event(control, accessibleEventOf(change));
    // The event is built on every call, but it is sent only while an accessibility client is
    // active.
    if (QAccessible::isActive())
        QAccessible::updateAccessibility(&event);
}

void DesktopSession::endProgram()
{
    // Child processes are ended and stdio buffers flushed first, because _exit skips destructors
    // and atexit handlers.
    endAllChildProcesses();
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace corvane
