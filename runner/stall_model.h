#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace kestrova::runner {

/// The peak lateness of each stall in a lateness series (LatenessUs): a stall is a
/// stretch of passes that start more than kStallFloorUs late, up to the next one back
/// within it; its peak is the backlog it built. Microseconds, in the order they came.
std::vector<double> StallPeaksUs(const std::vector<double>& latenessUs);

/// How often stalls longer than x come, from the stalls of a short watch: below the
/// threshold, counted; above it, a generalised Pareto tail fitted to the excesses of the
/// longest stalls over the threshold by probability-weighted moments. The shape is taken
/// no lower than 0 (an exponential tail): a short watch cannot show that stalls have an
/// upper bound, and a negative shape would promise that none ever exceeds one.
struct StallTail {
    bool fitted = false;
    QString why;                  ///< why there is no tail, when not fitted
    double watchedS = 0.0;        ///< the seconds the stalls were watched for
    std::int64_t stalls = 0;      ///< stalls longer than the floor
    double longestUs = 0.0;       ///< the longest stall seen
    double thresholdUs = 0.0;     ///< where the fitted tail starts
    std::int64_t excesses = 0;    ///< stalls above the threshold
    double shapeFitted = 0.0;     ///< the shape the moments gave
    double shape = 0.0;           ///< the shape used (no lower than 0)
    double scaleUs = 0.0;         ///< the scale used
    std::vector<double> peaksUs;  ///< the stalls longer than the floor, longest first

    /// Stalls longer than `us` per second.
    double RatePerSecond(double us) const;
};

/// The least number of stalls above the threshold that a tail is fitted to, and the
/// share of the stalls it takes at most (the longest tenth, at least this many).
inline constexpr std::int64_t kMinExcesses = 20;
inline constexpr double kTailShare = 0.10;
/// The floor: shorter lateness is scheduling jitter, not a stall, microseconds.
inline constexpr double kStallFloorUs = 200.0;

/// Fits the tail to stall peaks (any order) watched for `watchedS` seconds.
StallTail FitStallTail(std::vector<double> peaksUs, double watchedS);

/// The shape and scale the probability-weighted moments give for excesses over a
/// threshold (Hosking and Wallis): exact for a generalised Pareto sample in the limit;
/// no floor on the shape here. `ok` is false for fewer than two distinct excesses.
struct ParetoMoments {
    bool ok = false;
    double shape = 0.0;
    double scale = 0.0;
};
ParetoMoments FitParetoMoments(std::vector<double> excesses);

/// What a ring of `buffers` meets against a tail at `periodUs`: it loses data when a stall
/// is longer than `buffers` - 1 periods (the pass of the late buffer takes up to the last).
struct RingRisk {
    std::int32_t buffers = 0;
    double absorbsUs = 0.0;
    double lossesPerSecond = 0.0;
    double expectedSecondsToLoss = 0.0;  ///< infinity when no loss is expected
    double lossChance = 0.0;             ///< within the duration asked
};
RingRisk RiskOf(const StallTail& tail, double periodUs, std::int32_t buffers, double holdSeconds);

/// The device's limits on a ring: buffers, and samples in all.
inline constexpr std::int32_t kMaxBufferNumber = 32767;
inline constexpr std::int64_t kMaxRingSamples = std::int64_t{64} * 1024 * 1024;

/// The ring advised for a run of `holdSeconds` with at most `risk` chance of a loss: the
/// smallest BufferNumber at the current SampleNumber; where none up to the device's
/// limits is enough, the smallest larger SampleNumber (at the same sampling rate) with
/// the largest ring it allows. `found` is false when no ring the device holds is enough.
struct RingAdvice {
    bool found = false;
    std::int32_t bufferNumber = 0;
    std::int32_t sampleNumber = 0;
    bool largerSamples = false;  ///< the SampleNumber had to grow
    RingRisk risk;
    std::int64_t memoryBytes = 0;  ///< the ring's samples, two bytes each
};
RingAdvice AdviseRing(const StallTail& tail, std::int32_t samplingRate, std::int32_t sampleNumber,
                      double holdSeconds, double risk);

/// The stall a ring must absorb for at most `risk` chance of a loss within `holdSeconds`:
/// the length whose stalls come at most -ln(1 - risk) / holdSeconds times a second.
double StallToAbsorbUs(const StallTail& tail, double holdSeconds, double risk);

}  // namespace kestrova::runner
