#pragma once

#include <QString>

#include <cstdint>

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

/// Reads all 24 fields from the store, a missing key giving its default text. Step by
/// step: a text that does not convert (or a read that raises) leaves that field as it
/// is and the next key is read; nothing is reported.
void LoadSettings(AppSettings& settings, SettingsStore& store);

/// Writes all 24 fields to the store in one batch (one rewrite of the file). No handling
/// of its own: the first write that raises abandons the remaining ones and the error
/// reaches the caller.
void SaveSettings(const AppSettings& settings, SettingsStore& store);

}  // namespace kestrova
