/*
 * Declares the concrete services that need no display, each overriding one abstract interface:
 * Qt-backed settings and event pumping, a 64-bit Mersenne Twister random source, a launcher of
 * spawned child processes, and free space read through statvfs.
 */
#pragma once

#include "platform/child_process.h"
#include "platform/event_pump.h"
#include "platform/free_space.h"
#include "platform/random_source.h"
#include "platform/settings_store.h"

#include <QElapsedTimer>

#include <random>

namespace corvane {

// The real implementations of the services that need no display: settings,
// the event pump, random numbers, child processes and free space.

class QtSettingsStore : public SettingsStore {
public:
    QString read(const QString& appName, const QString& section, const QString& key,
                 const QString& defaultValue) override;
    void write(const QString& appName, const QString& section, const QString& key, const QString& value) override;
};

class QtEventPump : public EventPump {
public:
    // The shortest gap in milliseconds between two pumps made through yield(); yieldNow() ignores
    // it and restarts the timer.
    static constexpr int ThrottleMs = 15;
    void yield() override;
    void yieldNow() override;

private:
    QElapsedTimer m_since;
};

class StdRandomSource : public RandomSource {
public:
    void seedFromClock() override;
    double next() override;

private:
    // A fixed seed, so the sequence is the same on every run until seedFromClock is called.
    std::mt19937_64 m_engine{12345};
};

class SpawnedProcessLauncher : public ProcessLauncher {
public:
    std::unique_ptr<ChildProcess> create() override;
};

class SystemFreeSpace : public FreeSpace {
public:
    SpaceReading read(const QString& path) override;
};

} // namespace corvane
