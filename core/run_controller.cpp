#include "run_controller.h"

#include "acq_data.h"
#include "acquisition_time_source.h"
#include "app_error.h"
#include "disk_writer_report.h"
#include "dispids.h"
#include "final_disk_figures.h"
#include "numeric.h"
#include "perf_counter.h"
#include "run_hooks.h"
#include "run_statistics.h"
#include "settings_store.h"
#include "stall_report.h"
#include "start_checks.h"
#include "stream_writer.h"

#include <array>
#include <chrono>
#include <utility>

namespace kestrova {

namespace chart = dispid::chart;
namespace sr = dispid::sr;

RunController::RunController(const RunComponents& parts)
    : m_parts(parts),
      m_acquisition(parts.data, parts.model, *this),
      m_random(std::make_unique<UniformRandom>()) {
    m_parts.sr.SetEventSink(&m_acquisition);
}

RunController::~RunController() {
    if (m_parts.sr.EventSink() == &m_acquisition) {
        m_parts.sr.SetEventSink(nullptr);
    }
}

void RunController::SetPipeline(RunPipeline* pipeline) {
    m_pipeline = pipeline;
    m_acquisition.SetPipeline(pipeline);
}

void RunController::ChangeChartDataFormat() {
    const AppSettings& settings = m_parts.data.Settings;
    Control& c = m_parts.chart;
    c.put(chart::kSampleFormat, std::int32_t{chart::kSampleFormatVolts});
    c.put(chart::kScaleSelect, std::int16_t{1});
    c.put(chart::kHorizontalStart, std::int16_t{0});
    if (settings.SampleNumber < 32768) {
        c.put(chart::kHorizontalSpan, CheckedSub32(settings.SampleNumber, 1));
        c.put(chart::kPointsPerTrace, settings.SampleNumber);
    } else {
        c.put(chart::kPointsPerTrace, std::int16_t{RunController::kMaxChartPoints});
        c.put(chart::kHorizontalSpan, std::int16_t{RunController::kMaxChartPoints});
    }
    if (FlagChecked(settings.EnableDataConversion)) {
        c.put(chart::kVerticalStart, std::int16_t{-10});
        c.put(chart::kVerticalSpan, std::int16_t{20});
    } else {
        c.put(chart::kSampleFormat, std::int32_t{chart::kSampleFormatCounts});
        c.put(chart::kVerticalStart, std::int16_t{0});
        c.put(chart::kVerticalSpan, std::int32_t{65535});
    }
    c.put(chart::kApplyLayout, std::int32_t{1});
}

void RunController::EnableHistos() {
    const AppSettings& settings = m_parts.data.Settings;
    RunModel& model = m_parts.model;
    const bool bufInterval = FlagChecked(settings.LastBufferIntervalHisto);
    const bool diskWrite = FlagChecked(settings.DiskWriteHisto);
    const bool totalTime = FlagChecked(settings.TotalTimeHisto);
    model.SetEnabled(UiCommand::MenuHistoBufInterval, bufInterval);
    model.SetEnabled(UiCommand::MenuHistoDiskWrite, diskWrite);
    model.SetEnabled(UiCommand::MenuTotalTime, totalTime);
    model.SetEnabled(UiCommand::ToolBufInterval, bufInterval);
    model.SetEnabled(UiCommand::ToolDiskWrite, diskWrite);
    model.SetEnabled(UiCommand::ToolTotalTime, totalTime);
}

void RunController::SetRunCommands(bool running) {
    RunModel& model = m_parts.model;
    if (running) {
        model.SetEnabled(UiCommand::MenuStart, false);
        model.SetEnabled(UiCommand::MenuStop, true);
        model.SetEnabled(UiCommand::MenuProperties, false);
        model.SetEnabled(UiCommand::ToolStop, true);
        model.SetEnabled(UiCommand::ToolStart, false);
        model.SetEnabled(UiCommand::ToolProperties, false);
    } else {
        model.SetEnabled(UiCommand::MenuStart, true);
        model.SetEnabled(UiCommand::MenuProperties, true);
        model.SetEnabled(UiCommand::MenuStop, false);
        model.SetEnabled(UiCommand::ToolStop, false);
        model.SetEnabled(UiCommand::ToolStart, true);
        model.SetEnabled(UiCommand::ToolProperties, true);
    }
}

void RunController::StartRun() {
    m_endReason = RunEnd::None;
    m_endMessage.clear();
    const QString failure = ErrorTextOf([this] { StartSteps(); });
    if (!failure.isNull()) {
        // The start failure path: the reason in the message panel, then a regular stop.
        EndRun(RunEnd::StartRefused, failure);
    }
}

void RunController::RecordEnd(RunEnd reason, const QString& detail) {
    m_endReason = reason;
    m_endMessage = RunModel::EndText(reason, detail);
    RunStep([&] { m_parts.model.ShowEnd(reason, detail); });
}

void RunController::EndRun(RunEnd reason, const QString& detail) {
    if (RunModel::EndShowsMessage(reason)) {
        RecordEnd(reason, detail);
    } else if (m_endReason == RunEnd::None) {
        m_endReason = reason;
    }
    if (reason == RunEnd::Overrun || reason == RunEnd::DataLost) {
        RunStep([&] { ExplainStall(); });
    }
    StopRun();
}

void RunController::ExplainStall() {
    m_parts.model.SetPanelToolTip(StatusPanel::Message,
                                  StallReport(m_parts.stats, m_parts.data.Settings));
}

void RunController::ExplainDevicePace() {
    // Only a driver that times its own fills can tell; the others say nothing here.
    const auto* pace = dynamic_cast<const FillPace*>(&m_parts.sr);
    if (pace == nullptr) {
        return;
    }
    const QString report = DeviceBehindReport(pace->Pace(), m_parts.data.Settings);
    const QString& shown = m_parts.model.PanelToolTip(StatusPanel::Message);
    if (report.isEmpty() || shown.contains(report)) {
        return;
    }
    m_parts.model.SetPanelToolTip(StatusPanel::Message,
                                  shown.isEmpty() ? report : shown + QLatin1Char('\n') + report);
}

void RunController::StartSteps() {
    AcqData& data = m_parts.data;
    AppSettings& settings = data.Settings;
    RunModel& model = m_parts.model;

    // Set before anything can refuse the start: the stop that follows a refusal shows the
    // disk figures, which divide by it.
    m_parts.stats.BytesPerSample = FlagChecked(settings.EnableDataConversion) ? 4 : 2;
    CheckStartSettings(settings);
    ChangeChartDataFormat();
    data.IntervalListing.clear();
    data.IntervalRecord.Clear();
    SetRunCommands(true);
    model.SetPanelText(StatusPanel::RunState, QString());
    model.SetPanelText(StatusPanel::Message, QString());
    model.SetPanelToolTip(StatusPanel::Message, QString());
    CreateHistograms();
    FillSampleBuffers();
    m_parts.stats.ResetForRun();
    model.SetValueToolTip(StatRow::DiskWriteTime, QString());  // until this run has its own

    switch (settings.DisplayType) {
        case 0:
            m_parts.chart.put(chart::kDisplayMode, std::int16_t{chart::kDisplayWhenIdle});
            break;
        case 1:
            m_parts.chart.put(chart::kDisplayMode, std::int16_t{chart::kDisplayAtOnce});
            break;
        case 2:
            m_parts.chart.put(chart::kDisplayMode, std::int16_t{chart::kDisplayFixedInterval});
            break;
        default:
            break;
    }

    if (FlagClear(settings.DisableDataAcquisition)) {
        m_parts.sr.put(sr::kDriverName, settings.Driver);
        m_parts.sr.put(sr::kDeviceNumber, settings.Device);
    }

    BuildFileFlags();
    m_dataFiles.BeforeOpen(settings.FileName);
    m_parts.writer.OpenFile(settings.FileName);
    m_dataFiles.AfterOpen(settings.FileName);

    m_acquisition.InitializeDevice(m_parts.sr);

    if (FlagClear(settings.DisableDataAcquisition)) {
        settings.Driver = m_parts.sr.get(sr::kDriverName).ToText();
        settings.Device = m_parts.sr.get(sr::kDeviceNumber).ToInt16();
    }

    // The start changed menus, tools, panels and the chart: paid here, that repaint
    // cannot hold up the first buffers.
    if (m_host != nullptr) {
        m_host->SettleDisplay();
    }
    // What the first pass would pay for being first is paid before the first interval
    // starts, so that it neither lengthens the first pass nor counts in any figure.
    m_warmUpSeconds = 0.0;
    if (m_pipeline != nullptr) {
        const auto warmUpStart = std::chrono::steady_clock::now();
        m_pipeline->WarmUp();
        m_warmUpSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - warmUpStart).count();
    }

    m_parts.stats.StartCount = m_parts.counter.Count();
    m_parts.stats.IntervalMark = static_cast<double>(m_parts.counter.Count());
    m_streamedSinceStart = FlagClear(settings.DisableDiskStream);

    // With acquisition disabled the period is never used: the rate is not divided by.
    const float samplePeriod =
        FlagChecked(settings.DisableDataAcquisition)
            ? 0.0f
            : ToSingle(Divide(1.0, static_cast<double>(settings.SamplingRate)));
    m_acquisition.ConfigureAcquisition(m_parts.sr, m_parts.ldd, settings.SampleNumber, samplePeriod,
                                       settings.BufferNumber);
}

void RunController::CreateHistograms() {
    AcqData& data = m_parts.data;
    struct Plan {
        std::unique_ptr<CHistogram>& slot;
        std::int32_t bins;
        HistogramKind kind;
    };
    const std::array<Plan, 3> plans{Plan{data.HistBufInterval, 1024, HistogramKind::BufInterval},
                                    Plan{data.HistDiskWrite, 100, HistogramKind::DiskWrite},
                                    Plan{data.HistTotalTime, 1024, HistogramKind::TotalTime}};
    for (const Plan& plan : plans) {
        // The old instance may still be bound to a window's chart: unbind it before it
        // goes, so no chart is left pointing at a histogram that no longer exists.
        if (plan.slot) {
            RunStep([&] { plan.slot->SetChart(nullptr); });
        }
        plan.slot = std::make_unique<CHistogram>();
        plan.slot->SetNumberOfBins(plan.bins);
        // Without a host (no window) the histogram counts on without a chart.
        if (m_host != nullptr) {
            plan.slot->SetChart(&m_host->HistogramChart(plan.kind));
        }
    }
}

void RunController::FillSampleBuffers() {
    const std::int32_t sampleNumber = m_parts.data.Settings.SampleNumber;
    if (sampleNumber < 0) {
        throw AppError(
            QStringLiteral("Invalid number of samples per buffer: %1").arg(sampleNumber));
    }
    const std::int64_t elements = std::int64_t{sampleNumber} + 1;
    const std::int64_t bytes = elements * std::int64_t{sizeof(float) + sizeof(std::int16_t)};
    if (bytes > kMaxSampleBufferBytes) {
        throw AppError(QStringLiteral("Too many samples per buffer: %1 samples would need %2 MB "
                                      "of buffer memory, more than the %3 MB allowed")
                           .arg(sampleNumber)
                           .arg(bytes / 1'000'000)
                           .arg(kMaxSampleBufferBytes / 1'000'000));
    }
    SampleBuffers& buffers = m_parts.data.Buffers;
    buffers.VoltBuffer.assign(static_cast<std::size_t>(elements), 0.0f);
    buffers.CountBuffer.assign(static_cast<std::size_t>(elements), std::int16_t{0});

    // A square wave: the first half-wave is one sample long, every later one HalfPeriod.
    std::int32_t halfPeriod = sampleNumber / 10;
    if (halfPeriod == 0) {
        halfPeriod = 10;
    }
    float amplitude = m_random->Next() > 0.0 ? 5.0f : -5.0f;
    for (std::int32_t i = 0; i < sampleNumber; ++i) {
        buffers.VoltBuffer[static_cast<std::size_t>(i)] = amplitude;
        if (i % halfPeriod == 0) {
            amplitude = -amplitude;
        }
    }
    std::int16_t count = m_random->Next() > 0.0 ? std::int16_t{2500} : std::int16_t{-2500};
    for (std::int32_t j = 0; j <= sampleNumber; ++j) {
        buffers.CountBuffer[static_cast<std::size_t>(j)] = count;
        if (j % halfPeriod == 0) {
            count = static_cast<std::int16_t>(-count);
        }
    }
}

void RunController::BuildFileFlags() {
    const AppSettings& settings = m_parts.data.Settings;
    StreamWriter& writer = m_parts.writer;
    writer.SetFlags(StreamWriter::kFlagNormal);
    const auto addFlag = [&writer](bool wanted, std::int32_t bit) {
        if (wanted) {
            writer.SetFlags(CheckedAdd32(writer.Flags(), bit));
        }
    };
    addFlag(settings.OverlappedWrite, StreamWriter::kFlagOverlapped);
    addFlag(settings.NoCache, StreamWriter::kFlagNoBuffering);
    addFlag(settings.SequentialWrite, StreamWriter::kFlagSequentialScan);
    addFlag(settings.WriteThrough, StreamWriter::kFlagWriteThrough);
}

void RunController::StopRun() {
    RunModel& model = m_parts.model;
    if (m_endReason == RunEnd::None) {
        m_endReason = RunEnd::StoppedByUser;
    }
    RunStep([&] {
        m_parts.sr.put(sr::kRequest, std::int32_t{sr::kRequestStop});
        m_parts.sr.invoke(dispid::kRefresh, {});
        RunStep([&] { ExplainDevicePace(); });
        SetRunCommands(false);
        model.ShowRunState(false);
        // A write that fails only at the close (the last block of a full disk, an
        // overlapped write still queued) is a disk error like any other: it is shown, and
        // the final figures still come from what reached the file.
        const QString closeFailure = ErrorTextOf([&] { m_parts.writer.CloseFile(); });
        if (!closeFailure.isNull()) {
            RecordEnd(RunEnd::DiskError, closeFailure);
        }
        // Beside the hand-over time the figure shows, the disk's own side of the run, for
        // the same runs whose figures it describes.
        if (m_streamedSinceStart && m_parts.stats.BufferCount > 0) {
            model.SetValueToolTip(
                StatRow::DiskWriteTime,
                DiskWriteTimeToolTip(m_parts.writer.FiguresOfWriter(), QLocale()));
        }
        // Only a run that streamed a buffer: one stopped before its first buffer keeps the
        // figures of the run before, as the statistics promise.
        if (std::exchange(m_streamedSinceStart, false) && m_parts.stats.BufferCount > 0) {
            RunStep(
                [&] { RefreshFinalDiskFigures(m_parts.stats, m_parts.writer, m_parts.counter); });
        }
        if (m_pipeline != nullptr) {
            m_pipeline->ShowStatistics();
        }
    });
    RunStep([&] { model.SetPanelText(StatusPanel::Extra, QString()); });
}

QString RunController::FinishClose(SettingsStore& store) {
    const QString saveFailure = ErrorTextOf([&] { SaveSettings(m_parts.data.Settings, store); });
    RunStep([&] {
        if (m_host != nullptr) {
            m_host->UnloadHistogramWindows();
        }
    });
    RunStep([&] { RemoveCreatedDataFile(); });
    return saveFailure;
}

bool RunController::RemoveCreatedDataFile() {
    return m_dataFiles.RemoveIfCreated(m_parts.data.Settings.FileName);
}

}  // namespace kestrova
