#pragma once

#include "prop_control.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <span>
#include <variant>

namespace kestrova {

class SettingsStore;

/// Every option of the program in one record; each field is kept in the settings store
/// under a key spelled exactly like the field, in section "Properties". Rates are in
/// samples per second, overheads in microseconds. The entry point (or the runner) loads
/// one and moves it into the Run, which owns it from then on (AcqData::Settings) and
/// hands it to whoever reads or edits it; user-interface thread only.
/// Everything is zero, false or empty until LoadSettings fills it.
struct AppSettings {
    std::int32_t codex = 0;  ///< code-generation language, 0 to 3
    std::int32_t SampleNumber = 0;
    std::int32_t DisableBufferProcessing = 0;
    std::int32_t DisableDataAcquisition = 0;
    std::int32_t DisableDataDisplay = 0;
    std::int32_t DisableDiskStream = 0;
    std::int32_t BufferNumber = 0;
    std::int32_t SamplingRate = 0;  ///< Hz
    QString FileName;
    QString Driver;
    std::int32_t Device = 0;
    bool SequentialWrite = false;
    bool NoCache = false;
    bool OverlappedWrite = false;
    std::int32_t DisplayType = 0;
    std::int32_t EnableDataConversion = 0;
    std::int32_t AddCPUOverhead = 0;
    float BufferOverhead = 0.0f;  ///< microseconds per buffer
    float SampleOverhead = 0.0f;  ///< microseconds per sample
    bool WriteThrough = false;
    std::int32_t LastBufferIntervalHisto = 0;
    std::int32_t DiskWriteHisto = 0;
    std::int32_t TotalTimeHisto = 0;
    std::int32_t ShowRealTimeResult = 0;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

/// The store's section of the 24 keys.
inline constexpr char kSettingsSection[] = "Properties";

/// One of the fields of AppSettings, by kind.
using SettingField = std::variant<std::int32_t AppSettings::*, bool AppSettings::*,
                                  float AppSettings::*, QString AppSettings::*>;

/// One setting: its key (spelled like its field), its field, the text a fresh store gives,
/// the values a run can start with, one line saying what it does and the properties
/// dialog's control that edits it (for an option group, its first option). The loading,
/// the runner's keys, the runner's help, the manual pages and the shell completion are
/// all made from the rows.
struct SettingRow {
    const char* key;
    SettingField field;
    const char* defaultText;
    /// Flags 0 or 1, counts and rates positive; nothing is checked for texts. The
    /// settings file and the dialog store any number (only the runner refuses).
    double min;
    double max;
    const char* help;
    PropControl control;
};

/// The 24 settings, in the order LoadSettings reads them.
std::span<const SettingRow> SettingsTable();

/// The row of `key` (exact spelling), or null.
const SettingRow* FindSetting(QStringView key);

/// The readings of a 0/1 flag. The flags hold a check box's state, so a flag may also
/// hold 2 (the grayed box) or, from the settings file, any other number; each rule reads
/// its flag one of these four ways, and only such a value tells the pairs apart.
/// Checked: exactly 1 ("1 = ..."): the feature is on only when its box was checked.
constexpr bool FlagChecked(std::int32_t flag) {
    return flag == 1;
}
/// Not checked: anything but 1 (clear, grayed or another number).
constexpr bool FlagNotChecked(std::int32_t flag) {
    return flag != 1;
}
/// Clear: exactly 0: the stage runs only when its "Disable" box is clear.
constexpr bool FlagClear(std::int32_t flag) {
    return flag == 0;
}
/// Not clear: anything but 0 ("nonzero = ..."): checked, grayed or another number.
constexpr bool FlagNotClear(std::int32_t flag) {
    return flag != 0;
}

/// Reads all 24 fields from the store (one parse of the file for all of them), a missing
/// key giving its default text. Step by step: a text that does not convert (or a read that raises)
/// leaves that field as it is and the next key is read; nothing is reported.
void LoadSettings(AppSettings& settings, SettingsStore& store);

/// Writes all 24 fields to the store in one batch (one rewrite of the file). No handling
/// of its own: the first write that raises abandons the remaining ones and the error
/// reaches the caller.
void SaveSettings(const AppSettings& settings, SettingsStore& store);

}  // namespace kestrova
