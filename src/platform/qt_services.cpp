/*
 * Implements the platform services on Qt and POSIX: the clipboard, per-user INI settings, opening
 * addresses and folders, a throttled event pump, a clock-seeded random source, and free-space
 * readings. Both clipboard calls throw PlatformError when the application has no clipboard. Each
 * settings call opens its own QSettings, so nothing is kept between calls. yield() pumps events at
 * most once per ThrottleMs, while yieldNow() always pumps.
 */
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/qt_platform.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QSettings>
#include <QTime>
#include <QUrl>

#include <sys/statvfs.h>

void QtClipboard::clear()
{
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb)
        throw PlatformError(QStringLiteral("The clipboard is not available"));
    cb->clear();
}

void QtClipboard::setText(const QString& text, int format)
{
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb)
        throw PlatformError(QStringLiteral("The clipboard is not available"));
    // Format 0 is plain text. Any other number is stored as UTF-8 bytes under a private MIME type
    // whose name ends in that number.
    if (format == 0) {
        cb->setText(text);
        return;
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("application/x-corvane-format-%1").arg(format), text.toUtf8());
    // The clipboard takes ownership of the QMimeData.
    cb->setMimeData(data);
}

QString QtSettingsStore::read(const QString& appName, const QString& section, const QString& key,
                              const QString& defaultValue)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, appName);
    settings.beginGroup(section);
    // A missing key gives defaultValue, and every value is returned as text.
    return settings.value(key, defaultValue).toString();
}

void QtSettingsStore::write(const QString& appName, const QString& section, const QString& key,
                            const QString& value)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, appName);
    settings.beginGroup(section);
    settings.setValue(key, value);
    settings.endGroup();
    // Syncing before the status check makes a failed disk write show up here as a PlatformError
    // that names the file.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw PlatformError(QStringLiteral("The settings file %1 could not be written").arg(settings.fileName()));
}

// The result of openUrl is ignored, so an address that cannot be opened fails silently.
void QtShell::openUrl(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

void QtShell::openFolder(const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); }

void QtEventPump::yield()
{
    // The first call always pumps, because the timer is not yet valid. Later calls pump only once
    // ThrottleMs have passed since the last pump ended.
    if (m_since.isValid() && m_since.elapsed() < ThrottleMs)
        return;
    yieldNow();
}

void QtEventPump::yieldNow()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_since.start();
}

void StdRandomSource::seedFromClock()
{
    const QTime now = QTime::currentTime();
    // The seed is milliseconds since midnight, so two seedings in the same millisecond of the day
    // give the same sequence.
    m_engine.seed(static_cast<uint64_t>(now.msecsSinceStartOfDay()));
}

double StdRandomSource::next()
{
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    double v = uniform(m_engine);
    // This keeps the result within [0, 1) by mapping a drawn 1.0 to 0.0.
    if (v >= 1.0)
        v = 0.0;
    return v;
}

SpaceReading SystemFreeSpace::read(const QString& path)
{
    struct statvfs st {};
    if (::statvfs(encodeNativePath(path).c_str(), &st) != 0)
        throw PlatformError::fromErrno(errno, path);
    SpaceReading r;
    // f_bavail counts the blocks free to unprivileged users. For example, 1000 blocks of 4096
    // bytes give 4096000 bytes.
    r.freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    r.totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    return r;
}
