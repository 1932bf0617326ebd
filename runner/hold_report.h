#pragma once

#include "gap_series.h"
#include "stall_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>

namespace kestrova::runner {

/// One ring size of a replay: what the model fitted on the first stretch expects, and
/// what the rest of the series shows.
struct ReplayRow {
    std::int32_t buffers = 0;
    double absorbsMs = 0.0;
    double modelSeconds = 0.0;  ///< expected time to the first loss (infinity: none)
    double modelLosses = 0.0;   ///< losses the model expects over the replay
    ReplayOutcome replay;
    double observedSeconds = 0.0;      ///< replayed seconds per loss (infinity: none came)
    double observedLowSeconds = 0.0;   ///< its 90% interval
    double observedHighSeconds = 0.0;  ///< infinity when no loss came
    QString verdict;  ///< "agrees", "too hopeful", "too cautious", "no loss, none expected"
};

/// The two-sided interval of a Poisson mean from `count` events, at `confidence` (exact
/// chi-square bounds, with the Wilson-Hilferty form of the chi-square quantile).
struct PoissonInterval {
    double low = 0.0;
    double high = 0.0;
};
PoissonInterval PoissonMeanInterval(std::int64_t count, double confidence);

/// Replays the whole series (lateness `latenessUs`, passes from `from` on) against each
/// ring size, beside the tail's expectation.
QList<ReplayRow> ReplayRows(const StallTail& tail, const std::vector<double>& intervalsUs,
                            const std::vector<double>& latenessUs, double periodUs,
                            std::size_t from, const QList<std::int32_t>& rings);

/// The ring sizes a replay and the picture cover: 2, 3, 5, 10, 20 ... up to 32,767, and
/// the one asked.
QList<std::int32_t> RingSteps(std::int32_t asked);

/// Everything --hold found.
struct HoldReport {
    std::int32_t samplingRate = 0;
    std::int32_t sampleNumber = 0;
    std::int32_t bufferNumber = 0;
    double periodUs = 0.0;
    double holdSeconds = 0.0;
    double risk = 0.01;
    QString source;              ///< "measured" or the replayed file's name
    std::int32_t watchRing = 0;  ///< the ring the stalls were watched with
    QString watchOutcome;        ///< how the watching run ended
    std::int64_t passes = 0;
    double longestGapMs = 0.0;
    StallTail tail;  ///< of the buffers' lateness
    bool wakeUpsWatched = false;
    std::int64_t wakeUps = 0;  ///< timer wake-ups watched beside the run
    StallTail wakeTail;        ///< of the wake-ups' lateness
    bool fromWakeUps = false;  ///< the answer rests on the wake-ups' tail
    RingRisk current;
    double stallToAbsorbUs = 0.0;
    RingAdvice advice;
    bool interrupted = false;
    /// Stalls longer than the tail's threshold in each half of the watch: a machine whose
    /// stalls changed while watched shows it here.
    std::int64_t firstHalf = 0;
    std::int64_t secondHalf = 0;
    QString machine;
    QString date;
    QList<ReplayRow> replay;  ///< with --replay
    double replaySpanS = 0.0;

    /// The tail the answer rests on.
    const StallTail& Used() const { return fromWakeUps ? wakeTail : tail; }
};

/// The halves' counts of stalls longer than `thresholdUs` in a lateness series.
void CountHalves(HoldReport& report, const std::vector<double>& latenessUs, double thresholdUs);
/// Whether two halves' counts differ by more than chance (three standard deviations of an
/// even split).
bool Unsteady(std::int64_t firstHalf, std::int64_t secondHalf);

/// The answer as text: what was watched, the tail and how it was fitted, how often long
/// stalls come, the current ring's expected time to the first loss, the ring advised with
/// its memory, what the model leaves out; the replay's table when there is one.
QString HoldText(const HoldReport& report);
QJsonObject HoldJson(const HoldReport& report);

/// A duration as a person reads it: "850 ms", "12 s", "4.2 min", "3.1 h", "2.5 days",
/// "120 years"; "never" for infinity.
QString DurationText(double seconds);

}  // namespace kestrova::runner
