/*
 * Implements the display-free services: settings in INI form under the user's scope through
 * QSettings, an event pump that runs pending Qt events at most once per throttle window, a seeded
 * random source giving doubles in [0, 1), and free-space readings from statvfs. Each settings call
 * builds its own QSettings object, so every write is synced and its status checked before the call
 * returns.
 */
#include "platform/system_services.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTime>

#include <sys/statvfs.h>

namespace corvane {

QString QtSettingsStore::read(const QString& appName, const QString& section, const QString& key,
                              const QString& defaultValue)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, appName);
    settings.beginGroup(section);
    return settings.value(key, defaultValue).toString();
}

void QtSettingsStore::write(const QString& appName, const QString& section, const QString& key, const QString& value)
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, appName);
    settings.beginGroup(section);
    settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw PlatformError(QStringLiteral("The settings file %1 could not be written").arg(settings.fileName()));
}

void QtEventPump::yield()
{
    // An invalid timer, as before the first yieldNow, always pumps; after that, calls within
    // ThrottleMs of the last pump return at once, so a loop calling yield every millisecond pumps
    // about once per 15 ms.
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
    // Seeds with milliseconds since midnight, so two seeds taken in the same millisecond give the
    // same sequence.
    m_engine.seed(static_cast<uint64_t>(now.msecsSinceStartOfDay()));
}

double StdRandomSource::next()
{
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    double v = uniform(m_engine);
    // The distribution can round up to its upper bound; mapping that to 0 keeps every result in
    // [0, 1).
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
    // f_bavail counts the blocks free to unprivileged users; the cast to 64 bits comes before the
    // multiplication so the product cannot overflow a narrower type.
    r.freeBytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    r.totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    r.freeInodes = static_cast<uint64_t>(st.f_favail);
    r.totalInodes = static_cast<uint64_t>(st.f_files);
    return r;
}

} // namespace corvane
