#pragma once

#include "app_settings.h"

#include <QString>

#include <span>

namespace kestrova::runner {

/// One of the 24 settings as the command line names it: `--Key=Value`, Key being the
/// store's key. Numbers are checked against [min, max]; texts only against being empty.
using SettingKey = SettingRow;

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
