/*
 * Sends each read and write of a setting to the store under one fixed application name and
 * section, so callers pass only the key and the value.
 */
#include "core/samples/settings.h"

#include "platform/settings_store.h"

namespace corvane {

namespace {
const QString AppName = QStringLiteral("Harrowdel");
const QString Section = QStringLiteral("Corvane");
} // namespace

QString readSetting(SettingsStore& store, const QString& key, const QString& defaultValue)
{
    return store.read(AppName, Section, key, defaultValue);
}

void writeSetting(SettingsStore& store, const QString& key, const QString& value)
{
    store.write(AppName, Section, key, value);
}

} // namespace corvane
