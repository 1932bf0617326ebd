#pragma once

#include "acquisition_setup.h"
#include "data_file_tracker.h"
#include "run_components.h"
#include "run_model.h"
#include "uniform_random.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace kestrova {

class RunHost;
class RunPipeline;
class SettingsStore;

/// Starts and stops runs: prepares histograms, test buffers, statistics, chart mode, data
/// file and driver in a fixed order and hands over to the acquisition set-up; stops the
/// driver, closes the file and shows the final figures. Also sets the chart up for the
/// sample format, switches the histogram commands and performs the closing steps.
/// Owned by the Run; user-interface thread only.
class RunController {
public:
    explicit RunController(const RunComponents& parts);
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    /// Attaches the per-buffer pass and the statistics display.
    void SetPipeline(RunPipeline* pipeline);
    /// Attaches the window side of the run (histogram windows); none without a window.
    void SetHost(RunHost* host) { m_host = host; }
    /// Replaces the generator of the synthetic test data (tests).
    void SetRandom(std::unique_ptr<UniformRandom> random) { m_random = std::move(random); }

    /// Sets the main chart up for one buffer in the current sample format.
    void ChangeChartDataFormat();
    /// Enables the three View commands from the histogram settings.
    void EnableHistos();

    /// The Start command. With acquisition disabled it returns only when the run stopped.
    void StartRun();
    /// The Stop command; harmless when nothing runs. Records the end as stopped by the
    /// user unless the run already has its reason. When the driver tells that its simulated
    /// device fell behind its rate, the message panel's tool tip says so.
    void StopRun();
    /// Ends the run for `reason`: records it and shows its message in the message panel
    /// (`detail` is the error's or the driver's own text), for a data loss or an overrun
    /// also tells in that panel's tool tip how long the longest wait between buffers was,
    /// then stops. A reason without a message (a signal) only fills an empty record.
    void EndRun(RunEnd reason, const QString& detail = QString());
    /// Records why the run ended, or why it acquires nothing, and shows the message, without
    /// stopping: a failed set-up leaves the run Running for the user to stop.
    void RecordEnd(RunEnd reason, const QString& detail);
    /// Running exactly while the toolbar button "Stop" is enabled.
    bool IsRunning() const { return m_parts.model.IsRunning(); }
    /// Why the last run ended (None while it goes on undisturbed); a run whose set-up
    /// failed is still running with SetupFailed.
    RunEnd EndReason() const { return m_endReason; }
    /// The message shown for the end reason (empty for a stop without one).
    const QString& EndMessage() const { return m_endMessage; }

    /// The closing steps once closing is allowed (not running): saves the settings,
    /// unloads the host's histogram windows, removes the data file if this program run
    /// created it. A failing step does not stop the next one. Returns the text of a failed
    /// save (null when the settings were saved), so that the user learns they were not kept.
    QString FinishClose(SettingsStore& store);
    /// The close sequence's last step alone, for a caller that ends without the others
    /// (the runner): removes the data file when the program created it and this run
    /// control ran on it. Returns true when a file was removed.
    bool RemoveCreatedDataFile();

    AcquisitionSetup& Acquisition() { return m_acquisition; }
    /// How long the last start spent warming the pass up before it read its start counts,
    /// in seconds (0 when it did not warm up).
    double WarmUpSeconds() const { return m_warmUpSeconds; }

    /// The largest buffer memory a start accepts; a larger SampleNumber fails the start
    /// with a clear text instead of exhausting the machine's memory.
    static constexpr std::int64_t kMaxSampleBufferBytes = std::int64_t{1} << 30;

    /// Points the chart is given per buffer when a buffer holds 32768 samples or more.
    static constexpr std::int32_t kMaxChartPoints = 32760;

private:
    void StartSteps();
    void ExplainStall();
    void ExplainDevicePace();
    void SetRunCommands(bool running);
    void CreateHistograms();
    void FillSampleBuffers();
    void BuildFileFlags();

    RunComponents m_parts;
    AcquisitionSetup m_acquisition;
    DataFileTracker m_dataFiles;
    RunPipeline* m_pipeline = nullptr;
    RunHost* m_host = nullptr;
    std::unique_ptr<UniformRandom> m_random;
    bool m_streamedSinceStart = false;  // a started run streams to a file not yet closed
    RunEnd m_endReason = RunEnd::None;
    QString m_endMessage;
    double m_warmUpSeconds = 0.0;
};

}  // namespace kestrova
