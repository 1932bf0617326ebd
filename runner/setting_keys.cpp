/*
 * Connects the settings table to the command line: finds a key, checks and stores the text given
 * for it, and writes a field back as text. Each table row carries a variant of member pointers,
 * and the alternative it holds decides how the text is parsed and printed. Default settings come
 * from the ordinary loading code, run against a store that answers each read with the default it
 * was passed.
 */
#include "setting_keys.h"

#include "decimal_text.h"
#include "settings_store.h"

namespace kestrova::runner {

namespace {

/// A store that holds nothing: every read gives the key's default text.
class DefaultsStore : public SettingsStore {
public:
    DefaultsStore() : SettingsStore(QString()) {}
    QString Read(const QString&, const QString&, const QString& defaultText) override {
        return defaultText;
    }
    void Write(const QString&, const QString&, const QString&) override {}
};

// Ten significant digits keep large limits out of exponent form: 1000000 prints as 1000000, where
// six digits would give 1e+06.
QString RangeText(double min, double max) {
    return QStringLiteral("%1 to %2").arg(min, 0, 'g', 10).arg(max, 0, 'g', 10);
}

}  // namespace

std::span<const SettingKey> SettingKeys() {
    return SettingsTable();
}

const SettingKey* FindSettingKey(const QString& name) {
    return FindSetting(name);
}

QString ApplySetting(AppSettings& settings, const SettingKey& key, const QString& text) {
    const QString name = QLatin1String(key.key);
    if (const auto* text_field = std::get_if<QString AppSettings::*>(&key.field)) {
        if (text.isEmpty()) {
            return QStringLiteral("--%1 needs a value that is not empty").arg(name);
        }
        settings.*(*text_field) = text;
        return {};
    }
    if (const auto* flag = std::get_if<bool AppSettings::*>(&key.field)) {
        const QString lower = text.toLower();
        if (lower == QLatin1String("1") || lower == QLatin1String("true")) {
            settings.*(*flag) = true;
        } else if (lower == QLatin1String("0") || lower == QLatin1String("false")) {
            settings.*(*flag) = false;
        } else {
            // The arg() overload taking several texts replaces them in one pass, so a %1 typed by
            // the user stays as typed.
            return QStringLiteral("--%1=%2: not 0, 1, true or false").arg(name, text);
        }
        return {};
    }
    const bool integral = std::holds_alternative<std::int32_t AppSettings::*>(key.field);
    const std::optional<double> value =
        ReadDecimal(text, integral ? kCommandLineWhole : kCommandLineReal);
    if (!value) {
        return QStringLiteral("--%1=%2: not %3")
            .arg(name, text,
                 integral ? QStringLiteral("a whole number") : QStringLiteral("a number"));
    }
    // Checked on the double, before the narrowing casts below, and before any write, so a refused
    // value leaves the settings as they were.
    if (*value < key.min || *value > key.max) {
        return QStringLiteral("--%1=%2: out of range (%3)")
            .arg(name, text, RangeText(key.min, key.max));
    }
    if (integral) {
        settings.*std::get<std::int32_t AppSettings::*>(key.field) =
            static_cast<std::int32_t>(*value);
    } else {
        settings.*std::get<float AppSettings::*>(key.field) = static_cast<float>(*value);
    }
    return {};
}

QString SettingText(const AppSettings& settings, const SettingKey& key) {
    return std::visit(
        [&](auto field) -> QString {
            // The decay is needed because decltype(value) is a const reference, which would match
            // none of the types compared below.
            const auto& value = settings.*field;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QString>) {
                return value;
            } else if constexpr (std::is_same_v<T, bool>) {
                return value ? QStringLiteral("1") : QStringLiteral("0");
            } else if constexpr (std::is_same_v<T, float>) {
                // Seven digits hide the noise of widening a float: 0.1f becomes 0.10000000149 as a
                // double but prints as 0.1.
                return QString::number(static_cast<double>(value), 'g', 7);
            } else {
                return QString::number(value);
            }
        },
        key.field);
}

AppSettings FreshSettings() {
    AppSettings settings;
    DefaultsStore store;
    LoadSettings(settings, store);
    return settings;
}

}  // namespace kestrova::runner
