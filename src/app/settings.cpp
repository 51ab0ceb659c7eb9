/*
 * Reads and writes the program's settings through a SettingsStore, always under the same
 * application name and section, so callers pass only the key.
 */
#include "app/settings.h"

#include "platform/settings_store.h"

namespace {
const QString AppName = QStringLiteral("Harrowdel");
const QString Section = QStringLiteral("Corvane");
} // namespace

QString GetSetting(SettingsStore& store, const QString& key, const QString& defaultValue)
{
    return store.read(AppName, Section, key, defaultValue);
}

void SaveSetting(SettingsStore& store, const QString& key, const QString& value)
{
    store.write(AppName, Section, key, value);
}
