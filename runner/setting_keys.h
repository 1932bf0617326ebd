#pragma once

#include "app_settings.h"

#include <QString>

#include <span>
#include <variant>

namespace kestrova::runner {

/// One of the 24 settings as the command line names it: its key (the store's key), the
/// field it sets and the values it accepts. Numbers are checked against [min, max];
/// texts only against being empty.
struct SettingKey {
    using Field = std::variant<std::int32_t AppSettings::*, bool AppSettings::*,
                               float AppSettings::*, QString AppSettings::*>;
    const char* key;
    Field field;
    double min;
    double max;
};

/// The 24 keys in the order of the store.
std::span<const SettingKey> SettingKeys();

/// The key named `name` (exact spelling), or null.
const SettingKey* FindSettingKey(const QString& name);

/// Sets the field of `key` from `text`. Returns an empty text on success, else one line
/// saying what is wrong (not a number, out of range); the settings are then unchanged.
QString ApplySetting(AppSettings& settings, const SettingKey& key, const QString& text);

/// The field's value as the command line writes it (for the help and the JSON).
QString SettingText(const AppSettings& settings, const SettingKey& key);

/// The settings of a fresh store (every key at its default text).
AppSettings FreshSettings();

}  // namespace kestrova::runner
