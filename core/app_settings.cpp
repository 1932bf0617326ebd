#include "app_settings.h"

#include "app_error.h"
#include "decimal_text.h"
#include "number_format.h"
#include "numeric.h"
#include "settings_store.h"

#include <array>
#include <limits>
#include <optional>
#include <string_view>

namespace kestrova {

namespace {

using C = PropControl;

constexpr double kInt32Max = std::numeric_limits<std::int32_t>::max();

// In the order of the reads. The help lines end up in the manual pages and the shell
// completion: say what the setting does, as a user would look it up.
constexpr std::array<SettingRow, 24> kSettings = {{
    {"codex", &AppSettings::codex, "0", 0, 3,
     "language of dragged code: 0 Basic, 1 C, 3 plain text (2 cannot be chosen)", C::optCodeX0},
    {"SampleNumber", &AppSettings::SampleNumber, "10", 1, kInt32Max, "samples per buffer",
     C::txtSampleNumber},
    {"DisableBufferProcessing", &AppSettings::DisableBufferProcessing, "0", 0, 1,
     "1 skips the processing stages (conversion and simulated load)",
     C::ChkDisableBufferProcessing},
    {"DisableDataAcquisition", &AppSettings::DisableDataAcquisition, "0", 0, 1,
     "1 feeds the run from a loop instead of the driver", C::chkDisableDataAcquisition},
    {"DisableDataDisplay", &AppSettings::DisableDataDisplay, "0", 0, 1,
     "1 draws no buffer in the chart", C::chkDisableDataDisplay},
    {"DisableDiskStream", &AppSettings::DisableDiskStream, "0", 0, 1,
     "1 writes no buffer to the data file", C::ChkDisableDiskStream},
    {"BufferNumber", &AppSettings::BufferNumber, "10", 2, 32767, "buffers in the driver's ring",
     C::txtBufferNumber},
    {"SamplingRate", &AppSettings::SamplingRate, "100", 1, kInt32Max,
     "sampling rate in samples per second (Hz)", C::txtSamplingRate},
    {"FileName", &AppSettings::FileName, "vantor.dat", 0, 0,
     "data file the buffers are streamed to", C::txtFileName},
    {"Driver", &AppSettings::Driver, "ZB7710", 0, 0, "acquisition driver", C::lstDriver},
    {"Device", &AppSettings::Device, "0", 0, 32767, "device number within the driver",
     C::lstDevice},
    {"NoCache", &AppSettings::NoCache, "0", 0, 1, "1 writes the data file without write cache",
     C::OptNoBuffer},
    {"OverlappedWrite", &AppSettings::OverlappedWrite, "1", 0, 1,
     "1 writes the data file asynchronously", C::optAsync},
    {"DisplayType", &AppSettings::DisplayType, "0", 0, 2,
     "chart update: 0 when idle, 1 as soon as ready, 2 at a fixed interval", C::optDisplayType0},
    {"EnableDataConversion", &AppSettings::EnableDataConversion, "1", 0, 1,
     "1 converts samples to volts, 0 keeps raw 16-bit counts", C::chkEnableDataConversion},
    {"AddCPUOverhead", &AppSettings::AddCPUOverhead, "0", 0, 1,
     "1 adds the simulated processing load", C::chkAddCPUOverhead},
    {"SequentialWrite", &AppSettings::SequentialWrite, "0", 0, 1,
     "1 opens the data file for sequential access", C::OptSequential},
    {"BufferOverhead", &AppSettings::BufferOverhead, "0", 0, 1e7,
     "simulated load per buffer, in microseconds", C::txtBufferOverhead},
    {"SampleOverhead", &AppSettings::SampleOverhead, "0", 0, 1e7,
     "simulated load per sample, in microseconds", C::txtSampleOverhead},
    {"WriteThrough", &AppSettings::WriteThrough, "1", 0, 1,
     "1 writes the data file through the cache", C::OptWriteThrough},
    {"LastBufferIntervalHisto", &AppSettings::LastBufferIntervalHisto, "1", 0, 1,
     "1 keeps the buffer interval histogram", C::chkBufferIntervalHisto},
    {"DiskWriteHisto", &AppSettings::DiskWriteHisto, "1", 0, 1,
     "1 keeps the disk write time histogram", C::ChkDiskWriteHisto},
    {"TotalTimeHisto", &AppSettings::TotalTimeHisto, "1", 0, 1,
     "1 keeps the total processing time histogram", C::chkTotalTimeHisto},
    {"ShowRealTimeResult", &AppSettings::ShowRealTimeResult, "1", 0, 1,
     "1 refreshes the figures after every buffer", C::ChkShowRealTime},
}};

// The order of the writes is part of the store's contract as much as the order of the
// reads (a recording store in the tests checks both), and the two differ.
constexpr std::array<std::string_view, 24> kSaveOrder = {
    "codex",
    "SampleNumber",
    "BufferNumber",
    "SamplingRate",
    "FileName",
    "Driver",
    "Device",
    "SequentialWrite",
    "NoCache",
    "OverlappedWrite",
    "DisplayType",
    "AddCPUOverhead",
    "BufferOverhead",
    "SampleOverhead",
    "EnableDataConversion",
    "DisableBufferProcessing",
    "DisableDataAcquisition",
    "DisableDataDisplay",
    "DisableDiskStream",
    "WriteThrough",
    "ShowRealTimeResult",
    "LastBufferIntervalHisto",
    "DiskWriteHisto",
    "TotalTimeHisto",
};

// The rows in the order of the writes. A slip in the list (a key missing, misspelt or
// written twice) would silently drop a setting, so it fails the build instead.
constexpr std::array<std::size_t, 24> RowsInSaveOrder() {
    std::array<std::size_t, 24> rows{};
    std::array<bool, 24> taken{};
    for (std::size_t i = 0; i < kSaveOrder.size(); ++i) {
        std::size_t found = kSettings.size();
        for (std::size_t row = 0; row < kSettings.size(); ++row) {
            if (kSettings[row].key == kSaveOrder[i]) {
                found = row;
            }
        }
        if (found == kSettings.size() || taken[found]) {
            throw "every key is written exactly once";  // not a constant expression
        }
        taken[found] = true;
        rows[i] = found;
    }
    return rows;
}
constexpr std::array<std::size_t, 24> kSaveRows = RowsInSaveOrder();

// Each key is spelled like the field it names, and no two rows share a key or a field.
constexpr bool RowsAreDistinct() {
    for (std::size_t a = 0; a < kSettings.size(); ++a) {
        for (std::size_t b = a + 1; b < kSettings.size(); ++b) {
            if (std::string_view(kSettings[a].key) == kSettings[b].key ||
                kSettings[a].field == kSettings[b].field) {
                return false;
            }
        }
    }
    return true;
}
static_assert(RowsAreDistinct(), "every setting has its own key and field");

QString ToQString(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Each conversion leaves the field untouched when the text does not convert.
void Assign(std::int32_t& field, const QString& text) {
    if (const std::optional<double> value = ReadDecimal(text, kStoreDecimal)) {
        field = ToInt32(*value);  // ties to even; out of range raises and is skipped
    }
}

void Assign(bool& field, const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        field = true;
    } else if (trimmed.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        field = false;
    } else if (const std::optional<double> value = ReadDecimal(trimmed, kStoreDecimal)) {
        field = *value != 0.0;
    }
}

void Assign(float& field, const QString& text) {
    if (const std::optional<double> value = ReadDecimal(text, kStoreDecimal)) {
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

std::span<const SettingRow> SettingsTable() {
    return kSettings;
}

const SettingRow* FindSetting(QStringView key) {
    for (const SettingRow& row : kSettings) {
        if (key == QLatin1String(row.key)) {
            return &row;
        }
    }
    return nullptr;
}

void LoadSettings(AppSettings& settings, SettingsStore& store) {
    const QString section = ToQString(kSettingsSection);
    // One parse of the file for the whole record: a large settings file took seconds
    // when every key parsed it again.
    RunStep([&] { store.BeginRead(); });
    for (const SettingRow& row : kSettings) {
        RunStep([&] {
            const QString text =
                store.Read(section, ToQString(row.key), ToQString(row.defaultText));
            std::visit([&](auto member) { Assign(settings.*member, text); }, row.field);
        });
    }
    store.EndRead();
}

void SaveSettings(const AppSettings& settings, SettingsStore& store) {
    const QString section = ToQString(kSettingsSection);
    // One rewrite of the file for the whole record: a large settings file took seconds
    // per key when every key rewrote it.
    store.BeginBatch();
    try {
        for (const std::size_t index : kSaveRows) {
            const SettingRow& row = kSettings[index];
            const QString text =
                std::visit([&](auto member) { return TextOf(settings.*member); }, row.field);
            store.Write(section, ToQString(row.key), text);
        }
    } catch (...) {
        // What was collected before the failure is still written; the first error wins.
        RunStep([&] { store.EndBatch(); });
        throw;
    }
    store.EndBatch();
}

}  // namespace kestrova
