// --hold: how long the current ring holds on this machine, and the ring that holds a run
// of the length asked. Part of RunnerCommand, apart from the other modes for its size.
#include "runner_command.h"

#include "gap_series.h"
#include "hold_plot.h"
#include "hold_report.h"
#include "json_report.h"
#include "measurement.h"
#include "stall_model.h"
#include "system_info.h"
#include "wake_ups.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace kestrova::runner {

namespace {

// The watch runs with a ring that holds this long at least, so that a stall does not end
// it: the stalls are what it is there to see.
constexpr double kWatchRingSeconds = 2.0;
// Room for the late wake-ups a minute may bring, taken before the watch starts.
constexpr std::size_t kLateWakeRoom = 200000;

// The wake-up watch collects its lateness in milliseconds, while the stall tail is fitted in
// microseconds.
std::vector<double> Microseconds(const std::vector<double>& ms) {
    std::vector<double> us;
    us.reserve(ms.size());
    for (const double m : ms) {
        us.push_back(m * 1e3);
    }
    return us;
}

// The answer from a tail: the current ring's risk and the ring advised.
void Answer(HoldReport& report) {
    const StallTail& tail = report.Used();
    // Without a fitted tail the risk, the stall to absorb and the advice are left as they were.
    // Hold then ends with status 1 and the tail's own reason, unless something else has already
    // failed.
    if (!tail.fitted) {
        return;
    }
    report.current = RiskOf(tail, report.periodUs, report.bufferNumber, report.holdSeconds);
    report.stallToAbsorbUs = StallToAbsorbUs(tail, report.holdSeconds, report.risk);
    report.advice =
        AdviseRing(tail, report.samplingRate, report.sampleNumber, report.holdSeconds, report.risk);
}

}  // namespace

// Gets its intervals in one of two ways, from a saved series or from a live watch, and from there
// follows the same path: intervals to lateness, lateness to stall peaks, peaks to a fitted tail,
// and the tail to Answer. A saved series is split, the first part fitted and the rest replayed as
// a check. `status` and `failure` collect what went wrong without leaving, so that a report still
// comes out; only cases with nothing to report return early.
int RunnerCommand::Hold() {
    const double holdSeconds = m_options.holdSeconds;
    HoldReport report;
    report.holdSeconds = holdSeconds;
    report.risk = m_options.holdRisk;
    std::vector<double> intervals;
    int status = 0;
    QString failure;

    if (!m_options.replayFile.isEmpty()) {
        GapSeries series;
        const QString error = LoadGapSeries(m_options.replayFile, series);
        if (!error.isEmpty()) {
            return Fail(1, error);
        }
        report.samplingRate = series.samplingRate;
        report.sampleNumber = series.sampleNumber;
        report.bufferNumber = series.bufferNumber;
        report.periodUs = series.periodUs;
        report.source = m_options.replayFile;
        report.machine = series.machine;
        report.date = series.date;
        report.watchRing = series.bufferNumber;
        report.watchOutcome = series.outcome;
        report.passes = static_cast<std::int64_t>(series.intervalsUs.size());
        // The ring asked on the command line, where one was given, is the one answered for.
        const bool ringGiven = std::any_of(
            m_arguments.begin(), m_arguments.end(),
            [](const QString& a) { return a.startsWith(QLatin1String("--BufferNumber=")); });
        if (ringGiven) {
            report.bufferNumber = m_settings.BufferNumber;
        }
        const double fitSeconds = m_options.seconds > 0.0 ? m_options.seconds : kDefaultHoldSeconds;
        // Taken over the whole series before the split, so that a backlog under way at the cut
        // carries over into the replayed part instead of starting again from zero.
        const std::vector<double> lateness = LatenessUs(series.intervalsUs, series.periodUs);
        std::size_t split = 0;
        double elapsedUs = 0.0;
        // Takes whole intervals until the time is reached: at 10,000 us each, 60 s are the first
        // 6,000. The last one may overshoot, which is why the fit below is given elapsedUs and not
        // fitSeconds.
        while (split < series.intervalsUs.size() && elapsedUs < fitSeconds * 1e6) {
            elapsedUs += series.intervalsUs[split++];
        }
        if (split >= series.intervalsUs.size()) {
            return Fail(1, QStringLiteral("%1 spans %2 s: nothing is left to replay after the "
                                          "first %3 s it is fitted on")
                               .arg(m_options.replayFile)
                               .arg(series.SpanSeconds(), 0, 'f', 1)
                               .arg(fitSeconds, 0, 'f', 1));
        }
        // Only this part reaches the fit, so the replay tests the tail on intervals it has not
        // seen.
        const std::vector<double> head(lateness.begin(),
                                       lateness.begin() + static_cast<std::ptrdiff_t>(split));
        report.tail = FitStallTail(StallPeaksUs(head), elapsedUs / 1e6);
        // Needs the threshold of the fit, so it comes after FitStallTail.
        CountHalves(report, head, report.tail.thresholdUs);
        Answer(report);
        if (report.tail.fitted) {
            report.replay = ReplayRows(report.tail, series.intervalsUs, lateness, series.periodUs,
                                       split, RingSteps(report.bufferNumber));
            // In ReplayRing the span is the sum of the intervals whatever the number of buffers,
            // so the first row's figure serves for the others.
            report.replaySpanS = report.replay.isEmpty() ? 0.0 : report.replay.front().replay.spanS;
        }
        intervals = std::move(series.intervalsUs);
    } else {
        // The sampling rate must be above zero as well, since DevicePeriodUs returns 0 otherwise
        // and the depth of the watch's ring is found by dividing by the period.
        const bool acquiring =
            m_settings.DisableDataAcquisition == 0 && m_settings.SamplingRate > 0;
        if (!acquiring) {
            return Fail(2,
                        QStringLiteral("--hold needs data acquisition (DisableDataAcquisition=0): "
                                       "without it there is no ring to lose data from"));
        }
        report.samplingRate = m_settings.SamplingRate;
        report.sampleNumber = m_settings.SampleNumber;
        report.bufferNumber = m_settings.BufferNumber;
        report.periodUs = DevicePeriodUs(m_settings.SampleNumber, m_settings.SamplingRate);
        // A ring deep enough that the watch sees the stalls through instead of ending at
        // the first loss, within the device's limits.
        AppSettings watch = m_settings;
        // The extra buffer is there because a ring of n buffers absorbs n - 1 periods. At a period
        // of 10,000 us this gives 200 + 1 = 201 buffers, which absorb the full 2 s.
        const double wanted = std::ceil(kWatchRingSeconds * 1e6 / report.periodUs) + 1.0;
        // The more samples a buffer has, the fewer buffers fit into kMaxRingSamples. The 1 keeps a
        // sample number of 0 from dividing by zero.
        const std::int64_t memoryBound =
            kMaxRingSamples / std::max<std::int64_t>(1, m_settings.SampleNumber);
        const auto deep = static_cast<std::int32_t>(std::clamp<double>(
            wanted, 2.0,
            static_cast<double>(std::min<std::int64_t>(kMaxBufferNumber, memoryBound))));
        // Never shallower than the ring the user set. Only the copy is changed: m_settings and
        // report.bufferNumber keep the ring the answer is about.
        watch.BufferNumber = std::max(m_settings.BufferNumber, deep);
        report.watchRing = watch.BufferNumber;

        const double seconds = m_options.seconds > 0.0 ? m_options.seconds : kDefaultHoldSeconds;
        std::vector<double> lateWakes;
        lateWakes.reserve(kLateWakeRoom);
        std::atomic<bool> stopWatch{false};
        WakeUpLateness wakes;
        // The thread writes `wakes` and `lateWakes` without a lock, so neither may be read before
        // join() has returned.
        std::thread watcher([&] {
            // The time given is a minute longer than the watch, so that stopWatch, set once the
            // run is over, is what normally ends it. The floor is turned into milliseconds, the
            // unit of this measurement.
            wakes = MeasureWakeUps(seconds + 60.0,
                                   WakeUpWatch{&stopWatch, &lateWakes, kStallFloorUs / 1e3});
        });
        // The thread has to be joined before this return too: destroying a std::thread that is
        // still joinable ends the program.
        if (m_interrupted) {
            stopWatch = true;
            watcher.join();
            return Fail(130, QStringLiteral("interrupted"));
        }
        const QString label = QStringLiteral("watching the stalls for %1 s (Ctrl+C ends it): ")
                                  .arg(seconds, 0, 'f', 0);
        // The intervals are taken out inside the callback, while the record is at hand. They stay
        // empty if it is not called.
        const MeasurementResult result =
            RunOnce(watch, seconds, 0, label,
                    [&](const PassRecord& record) { intervals = IntervalsOf(record); });
        stopWatch = true;
        watcher.join();
        EndProgress();

        report.watchOutcome = OutcomeText(result.outcome);
        report.interrupted = result.outcome == Outcome::Interrupted;
        report.passes = static_cast<std::int64_t>(intervals.size());
        const SystemInfo system = ReadSystemInfo(m_settings.FileName);
        report.machine = QStringLiteral("%1, %2 cores").arg(system.cpuModel).arg(system.cores);
        report.date = system.date;
        // These two outcomes leave nothing to answer from. Data loss and an interruption go on
        // instead, as the intervals seen up to then can still be fitted.
        if (result.outcome == Outcome::Refused || result.outcome == Outcome::Error) {
            return Fail(ExitStatusOf(result.outcome), result.reason);
        }
        if (result.outcome == Outcome::Overrun) {
            return Fail(3, QStringLiteral("overrun while watching: the passes are slower than the "
                                          "buffer period, which no ring absorbs (%1); see the "
                                          "verdict of kestrova-run without --hold")
                               .arg(result.reason));
        }
        // The time really covered by the intervals, not the time asked for: a watch broken off
        // early must not be fitted as if its stalls were spread over the full length.
        double watchedS = 0.0;
        for (const double interval : intervals) {
            watchedS += interval / 1e6;
        }
        const std::vector<double> lateness = LatenessUs(intervals, report.periodUs);
        report.tail = FitStallTail(StallPeaksUs(lateness), watchedS);
        CountHalves(report, lateness, report.tail.thresholdUs);
        report.wakeUpsWatched = true;
        report.wakeUps = wakes.wakes;
        report.wakeTail = FitStallTail(Microseconds(lateWakes), watchedS);
        // The wake-ups stand in only when the passes' own stalls gave no tail. Both fits have to
        // be in place before Answer, which works from report.Used().
        report.fromWakeUps = !report.tail.fitted && report.wakeTail.fitted;
        Answer(report);
        if (result.outcome == Outcome::DataLost) {
            // A stall outlasted even the deep ring: that is the answer's own evidence.
            failure = QStringLiteral("data lost while watching with a ring of %1: %2")
                          .arg(watch.BufferNumber)
                          .arg(result.reason);
            // Set before the gaps and the plot are saved: their errors count only while the status
            // is still 0, so a loss or an interruption keeps its own status and message.
            status = 4;
        } else if (report.interrupted) {
            failure = QStringLiteral("interrupted");
            status = 130;
        }
        if (!m_options.saveGaps.isEmpty()) {
            const QString error = SaveGaps(watch, result, intervals);
            if (!error.isEmpty() && status == 0) {
                failure = error;
                status = 1;
            }
        }
    }

    // The picture before the report, so that the JSON document carries the status the
    // runner ends with.
    if (!m_options.plotFile.isEmpty() && report.Used().fitted) {
        const QString error = SaveHoldPlot(HoldPlotOf(report), m_options.plotFile);
        if (!error.isEmpty() && status == 0) {
            failure = error;
            status = 1;
        }
    }
    // Comes last among the checks, so an earlier failure is not replaced by the missing tail.
    if (status == 0 && !report.Used().fitted) {
        failure = QStringLiteral("no tail could be fitted: ") + report.Used().why;
        status = 1;
    }
    if (m_options.json) {
        QJsonObject json = HoldJson(report);
        // For a replay the settings and system of this machine are left out, as the series may
        // have been recorded elsewhere; the report carries the machine and date from the file.
        if (m_options.replayFile.isEmpty()) {
            json.insert(QStringLiteral("settings"), SettingsJson(m_settings));
            json.insert(QStringLiteral("system"), SystemJson(ReadSystemInfo(m_settings.FileName)));
        }
        WriteJson(json, QStringLiteral("hold"), status);
    } else {
        m_out << HoldText(report);
    }
    m_out.flush();
    // The report has been written and flushed by now, so a nonzero status does not mean that there
    // is no output.
    return status != 0 ? Fail(status, failure) : 0;
}

}  // namespace kestrova::runner
