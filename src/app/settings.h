#pragma once

#include <QString>

class SettingsStore;

// Corvane's persisted settings: application name "Harrowdel", section
// "Corvane", and the keys "Snapshot", "Extension" and "LastFolder".
QString GetSetting(SettingsStore& store, const QString& key, const QString& defaultValue);
void SaveSetting(SettingsStore& store, const QString& key, const QString& value);
