#pragma once

#include <QString>

namespace corvane {

// Per-user text settings addressed by application name, section and key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QString read(const QString& appName, const QString& section, const QString& key,
                         const QString& defaultValue) = 0;
    virtual void write(const QString& appName, const QString& section, const QString& key, const QString& value) = 0;
};

} // namespace corvane
