#pragma once

#include "app_settings.h"

namespace kestrova::testing {

/// The settings of a fresh store, written out by hand: the oracle the loading is checked
/// against.
inline AppSettings DefaultSettings() {
    AppSettings s;
    s.codex = 0;
    s.SampleNumber = 10;
    s.BufferNumber = 10;
    s.SamplingRate = 100;
    s.FileName = QStringLiteral("vantor.dat");
    s.Driver = QStringLiteral("ZB7710");
    s.Device = 0;
    s.SequentialWrite = false;
    s.NoCache = false;
    s.OverlappedWrite = true;
    s.EnableDataConversion = 1;
    s.WriteThrough = true;
    s.LastBufferIntervalHisto = 1;
    s.DiskWriteHisto = 1;
    s.TotalTimeHisto = 1;
    s.ShowRealTimeResult = 1;
    return s;
}

/// The settings of a test run by named field, each defaulting to the fresh store's value
/// (a small run: 10 samples at 100 Hz, a buffer every 0.1 s). Name only what differs:
/// `TestSettings{.enableDataConversion = 0, .showRealTimeResult = 0}.Build()`.
struct TestSettings {
    std::int32_t codex = 0;  ///< code generation on (1) or off (0)
    std::int32_t sampleNumber = 10;
    std::int32_t bufferNumber = 10;
    std::int32_t samplingRate = 100;
    QString fileName = QStringLiteral("vantor.dat");
    QString driver = QStringLiteral("ZB7710");
    bool overlappedWrite = true;
    bool writeThrough = true;
    std::int32_t enableDataConversion = 1;
    std::int32_t histograms = 1;  ///< all three histogram settings
    std::int32_t showRealTimeResult = 1;
    std::int32_t disableDataAcquisition = 0;
    std::int32_t disableBufferProcessing = 0;
    std::int32_t disableDataDisplay = 0;
    std::int32_t disableDiskStream = 0;

    AppSettings Build() const {
        AppSettings s = DefaultSettings();
        s.codex = codex;
        s.SampleNumber = sampleNumber;
        s.BufferNumber = bufferNumber;
        s.SamplingRate = samplingRate;
        s.FileName = fileName;
        s.Driver = driver;
        s.OverlappedWrite = overlappedWrite;
        s.WriteThrough = writeThrough;
        s.EnableDataConversion = enableDataConversion;
        s.LastBufferIntervalHisto = histograms;
        s.DiskWriteHisto = histograms;
        s.TotalTimeHisto = histograms;
        s.ShowRealTimeResult = showRealTimeResult;
        s.DisableDataAcquisition = disableDataAcquisition;
        s.DisableBufferProcessing = disableBufferProcessing;
        s.DisableDataDisplay = disableDataDisplay;
        s.DisableDiskStream = disableDiskStream;
        return s;
    }
};

}  // namespace kestrova::testing
