#pragma once

#include <QString>

namespace corvane {

class SettingsStore;

// Corvane's persisted settings: application name "Harrowdel", section
// "Corvane", and the keys "Snapshot", "Extension" and "LastFolder".
QString readSetting(SettingsStore& store, const QString& key, const QString& defaultValue);
void writeSetting(SettingsStore& store, const QString& key, const QString& value);

} // namespace corvane
