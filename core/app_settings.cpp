#include "app_settings.h"

#include "app_error.h"
#include "number_format.h"
#include "numeric.h"
#include "settings_store.h"

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <optional>
#include <string_view>
#include <variant>

namespace kestrova {

namespace {

using Field = std::variant<std::int32_t AppSettings::*, bool AppSettings::*, float AppSettings::*,
                           QString AppSettings::*>;

struct LoadStep {
    std::string_view key;
    std::string_view defaultText;
    Field field;
};

struct SaveStep {
    std::string_view key;
    Field field;
};

constexpr std::string_view kSection = "Properties";

// The order of the reads and writes is part of the store's contract (a recording store
// in the tests checks it), so the two lists are kept apart rather than derived.
constexpr std::array<LoadStep, 24> kLoadOrder = {{
    {"codex", "0", &AppSettings::codex},
    {"SampleNumber", "10", &AppSettings::SampleNumber},
    {"DisableBufferProcessing", "0", &AppSettings::DisableBufferProcessing},
    {"DisableDataAcquisition", "0", &AppSettings::DisableDataAcquisition},
    {"DisableDataDisplay", "0", &AppSettings::DisableDataDisplay},
    {"DisableDiskStream", "0", &AppSettings::DisableDiskStream},
    {"BufferNumber", "10", &AppSettings::BufferNumber},
    {"SamplingRate", "100", &AppSettings::SamplingRate},
    {"FileName", "vantor.dat", &AppSettings::FileName},
    {"Driver", "ZB7710", &AppSettings::Driver},
    {"Device", "0", &AppSettings::Device},
    {"NoCache", "0", &AppSettings::NoCache},
    {"OverlappedWrite", "1", &AppSettings::OverlappedWrite},
    {"DisplayType", "0", &AppSettings::DisplayType},
    {"EnableDataConversion", "1", &AppSettings::EnableDataConversion},
    {"AddCPUOverhead", "0", &AppSettings::AddCPUOverhead},
    {"SequentialWrite", "0", &AppSettings::SequentialWrite},
    {"BufferOverhead", "0", &AppSettings::BufferOverhead},
    {"SampleOverhead", "0", &AppSettings::SampleOverhead},
    {"WriteThrough", "1", &AppSettings::WriteThrough},
    {"LastBufferIntervalHisto", "1", &AppSettings::LastBufferIntervalHisto},
    {"DiskWriteHisto", "1", &AppSettings::DiskWriteHisto},
    {"TotalTimeHisto", "1", &AppSettings::TotalTimeHisto},
    {"ShowRealTimeResult", "1", &AppSettings::ShowRealTimeResult},
}};

constexpr std::array<SaveStep, 24> kSaveOrder = {{
    {"codex", &AppSettings::codex},
    {"SampleNumber", &AppSettings::SampleNumber},
    {"BufferNumber", &AppSettings::BufferNumber},
    {"SamplingRate", &AppSettings::SamplingRate},
    {"FileName", &AppSettings::FileName},
    {"Driver", &AppSettings::Driver},
    {"Device", &AppSettings::Device},
    {"SequentialWrite", &AppSettings::SequentialWrite},
    {"NoCache", &AppSettings::NoCache},
    {"OverlappedWrite", &AppSettings::OverlappedWrite},
    {"DisplayType", &AppSettings::DisplayType},
    {"AddCPUOverhead", &AppSettings::AddCPUOverhead},
    {"BufferOverhead", &AppSettings::BufferOverhead},
    {"SampleOverhead", &AppSettings::SampleOverhead},
    {"EnableDataConversion", &AppSettings::EnableDataConversion},
    {"DisableBufferProcessing", &AppSettings::DisableBufferProcessing},
    {"DisableDataAcquisition", &AppSettings::DisableDataAcquisition},
    {"DisableDataDisplay", &AppSettings::DisableDataDisplay},
    {"DisableDiskStream", &AppSettings::DisableDiskStream},
    {"WriteThrough", &AppSettings::WriteThrough},
    {"ShowRealTimeResult", &AppSettings::ShowRealTimeResult},
    {"LastBufferIntervalHisto", &AppSettings::LastBufferIntervalHisto},
    {"DiskWriteHisto", &AppSettings::DiskWriteHisto},
    {"TotalTimeHisto", &AppSettings::TotalTimeHisto},
}};

// A slip in either list (a key missing, written twice or bound to another field) would
// silently drop a setting, so both lists are checked against each other at compile time.
constexpr bool ListsMatch() {
    for (const LoadStep& load : kLoadOrder) {
        int matches = 0;
        for (const SaveStep& save : kSaveOrder) {
            if (save.key == load.key) {
                if (save.field != load.field) {
                    return false;
                }
                ++matches;
            }
        }
        if (matches != 1 || load.key.empty()) {
            return false;
        }
    }
    return true;
}
static_assert(ListsMatch(), "load and save lists must name the same 24 keys and fields");

QString ToQString(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A decimal number with optional sign, fraction and exponent, always with a point: the
// same convention SingleToText writes. Anything else (empty, words, hex, grouped digits,
// "inf", "nan") is no number.
std::optional<double> ParseDecimal(const QString& text) {
    static const QRegularExpression kNumber(
        QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    if (!kNumber.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Each conversion leaves the field untouched when the text does not convert.
void Assign(std::int32_t& field, const QString& text) {
    if (const std::optional<double> value = ParseDecimal(text)) {
        field = ToInt32(*value);  // ties to even; out of range raises and is skipped
    }
}

void Assign(bool& field, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        field = true;
    } else if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        field = false;
    } else if (const std::optional<double> value = ParseDecimal(trimmed)) {
        field = *value != 0.0;
    }
}

void Assign(float& field, const QString& text) {
    if (const std::optional<double> value = ParseDecimal(text)) {
        field = ToSingle(*value);  // beyond the single range raises and is skipped
    }
}

void Assign(QString& field, const QString& text) {
    field = text;
}

QString TextOf(std::int32_t value) {
    return QString::number(value);
}
QString TextOf(bool value) {
    return TruthWord(value);
}
QString TextOf(float value) {
    return SingleToText(value);
}
QString TextOf(const QString& value) {
    return value;
}

}  // namespace

void LoadSettings(AppSettings& settings, SettingsStore& store) {
    const QString section = ToQString(kSection);
    // One parse of the file for the whole record: a large settings file took seconds
    // when every key parsed it again.
    RunStep([&] { store.BeginRead(); });
    for (const LoadStep& step : kLoadOrder) {
        RunStep([&] {
            const QString text =
                store.Read(section, ToQString(step.key), ToQString(step.defaultText));
            std::visit([&](auto member) { Assign(settings.*member, text); }, step.field);
        });
    }
    store.EndRead();
}

void SaveSettings(const AppSettings& settings, SettingsStore& store) {
    const QString section = ToQString(kSection);
    // One rewrite of the file for the whole record: a large settings file took seconds
    // per key when every key rewrote it.
    store.BeginBatch();
    try {
        for (const SaveStep& step : kSaveOrder) {
            const QString text =
                std::visit([&](auto member) { return TextOf(settings.*member); }, step.field);
            store.Write(section, ToQString(step.key), text);
        }
    } catch (...) {
        // What was collected before the failure is still written; the first error wins.
        RunStep([&] { store.EndBatch(); });
        throw;
    }
    store.EndBatch();
}

}  // namespace kestrova
