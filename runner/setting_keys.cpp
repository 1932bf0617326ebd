#include "setting_keys.h"

#include "settings_store.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <limits>

namespace kestrova::runner {

namespace {

constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

// The ranges are those a run can start with: flags are 0 or 1, counts and rates positive.
const std::array<SettingKey, 24> kKeys = {{
    {"codex", &AppSettings::codex, 0, 3},
    {"SampleNumber", &AppSettings::SampleNumber, 1, kInt32Max},
    {"DisableBufferProcessing", &AppSettings::DisableBufferProcessing, 0, 1},
    {"DisableDataAcquisition", &AppSettings::DisableDataAcquisition, 0, 1},
    {"DisableDataDisplay", &AppSettings::DisableDataDisplay, 0, 1},
    {"DisableDiskStream", &AppSettings::DisableDiskStream, 0, 1},
    {"BufferNumber", &AppSettings::BufferNumber, 2, 32767},
    {"SamplingRate", &AppSettings::SamplingRate, 1, kInt32Max},
    {"FileName", &AppSettings::FileName, 0, 0},
    {"Driver", &AppSettings::Driver, 0, 0},
    {"Device", &AppSettings::Device, 0, 32767},
    {"NoCache", &AppSettings::NoCache, 0, 1},
    {"OverlappedWrite", &AppSettings::OverlappedWrite, 0, 1},
    {"DisplayType", &AppSettings::DisplayType, 0, 2},
    {"EnableDataConversion", &AppSettings::EnableDataConversion, 0, 1},
    {"AddCPUOverhead", &AppSettings::AddCPUOverhead, 0, 1},
    {"SequentialWrite", &AppSettings::SequentialWrite, 0, 1},
    {"BufferOverhead", &AppSettings::BufferOverhead, 0, 1e7},
    {"SampleOverhead", &AppSettings::SampleOverhead, 0, 1e7},
    {"WriteThrough", &AppSettings::WriteThrough, 0, 1},
    {"LastBufferIntervalHisto", &AppSettings::LastBufferIntervalHisto, 0, 1},
    {"DiskWriteHisto", &AppSettings::DiskWriteHisto, 0, 1},
    {"TotalTimeHisto", &AppSettings::TotalTimeHisto, 0, 1},
    {"ShowRealTimeResult", &AppSettings::ShowRealTimeResult, 0, 1},
}};

/// A store that holds nothing: every read gives the key's default text.
class DefaultsStore : public SettingsStore {
public:
    DefaultsStore() : SettingsStore(QString()) {}
    QString Read(const QString&, const QString&, const QString& defaultText) override {
        return defaultText;
    }
    void Write(const QString&, const QString&, const QString&) override {}
};

std::optional<double> ParseNumber(const QString& text, bool integral) {
    static const QRegularExpression kInteger(QStringLiteral("^[+-]?[0-9]+$"));
    static const QRegularExpression kReal(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!(integral ? kInteger : kReal).match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

QString RangeText(double min, double max) {
    return QStringLiteral("%1 to %2").arg(min, 0, 'g', 10).arg(max, 0, 'g', 10);
}

}  // namespace

std::span<const SettingKey> SettingKeys() {
    return kKeys;
}

const SettingKey* FindSettingKey(const QString& name) {
    for (const SettingKey& key : kKeys) {
        if (name == QLatin1String(key.key)) {
            return &key;
        }
    }
    return nullptr;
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
            return QStringLiteral("--%1=%2: not 0, 1, true or false").arg(name, text);
        }
        return {};
    }
    const bool integral = std::holds_alternative<std::int32_t AppSettings::*>(key.field);
    const std::optional<double> value = ParseNumber(text, integral);
    if (!value) {
        return QStringLiteral("--%1=%2: not %3")
            .arg(name, text,
                 integral ? QStringLiteral("a whole number") : QStringLiteral("a number"));
    }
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
            const auto& value = settings.*field;
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, QString>) {
                return value;
            } else if constexpr (std::is_same_v<T, bool>) {
                return value ? QStringLiteral("1") : QStringLiteral("0");
            } else if constexpr (std::is_same_v<T, float>) {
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
