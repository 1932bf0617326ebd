#pragma once

#include "measurement.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

namespace kestrova::runner {

/// What one trial of a rate search found.
struct TrialOutcome {
    Outcome outcome = Outcome::Completed;
    double headroom = 0.0;   ///< NaN when the trial ran no buffer
    QString reason;          ///< the run's message when it did not complete
    bool sustained = false;  ///< the run's verdict (MeasurementResult::Sustained)
    double elapsedS = 0.0;   ///< how long the run lasted
    QString deviceBehind;    ///< why the device was not on pace; empty when it was
};

/// One trial as the search reports it.
struct Trial {
    double bufferRate = 0.0;  ///< buffers per second
    std::int32_t samplingRate = 0;
    TrialOutcome result;
    bool passed = false;
    QString why;  ///< why it failed; empty when it passed
};

/// The result of a search: every trial, the highest rate that passed (0 when none did)
/// and what bounded it.
struct RateSearch {
    QList<Trial> trials;
    double maxBufferRate = 0.0;
    std::int32_t maxSamplingRate = 0;
    double headroomAtMax = 0.0;
    bool boundedByDevice = false;
    bool interrupted = false;
    /// "bounded by the device", "bounded by this machine", "nothing sustained" or
    /// "the top of the search range".
    QString Boundary() const;
};

/// Runs one trial at a sampling rate (samples per second). A rate search's trials and
/// the confirmation runs after it come through functions of this kind.
using TrialFunction = std::function<TrialOutcome(std::int32_t samplingRate)>;

inline constexpr double kMinBufferRate = 10.0;
inline constexpr double kMaxBufferRate = 100000.0;
inline constexpr double kRateTolerance = 1.02;

/// Finds the highest buffer rate from 10 to 100,000 a second at which a trial completes
/// with at least `headroom`: a bisection on the logarithm of the rate until the bracket
/// is within 2%. A rate the device refuses bounds the search from above like a failed
/// one; when the search closes on such a rate it ends "bounded by the device".
/// `stop` is asked before every trial (an interrupt ends the search).
RateSearch FindMaxRate(std::int32_t sampleNumber, double headroom, const TrialFunction& trial,
                       const std::function<bool()>& stop = {});

}  // namespace kestrova::runner

namespace kestrova::runner {

/// Each confirmation run after the first asks for this fraction of the rate before it.
inline constexpr double kConfirmStep = 0.8;

/// The runs that confirm a search's answer over a longer run, from its highest rate
/// down to the lowest rate the search covers, and the rate that held.
struct Confirmation {
    double seconds = 0.0;                 ///< the length each run asks for
    std::int32_t lowestSamplingRate = 0;  ///< below it the answer is "no rate held"
    QList<Trial> runs;                    ///< `passed`: the rate held
    double heldBufferRate = 0.0;          ///< 0: no rate held
    std::int32_t heldSamplingRate = 0;
    double heldHeadroom = 0.0;
    double heldSeconds = 0.0;  ///< how long the run that held lasted
    bool interrupted = false;
    bool Held() const { return heldSamplingRate > 0; }
    /// "held", "no rate held", or "not confirmed" (none asked, the search found nothing
    /// to confirm, or the runs were interrupted).
    QString Answer() const;
};

/// Confirms a search's highest rate: runs `run` (a run of the confirmation's length) at
/// it, and while a run does not hold (it must complete with the verdict sustained), at
/// kConfirmStep of the rate before, down to the search's lowest rate of 10 buffers a
/// second, which is tried last. `stop` is asked before every run. Nothing to confirm
/// when the search found no rate or was interrupted.
Confirmation ConfirmMaxRate(const RateSearch& search, std::int32_t sampleNumber, double seconds,
                            const TrialFunction& run, const std::function<bool()>& stop = {});

}  // namespace kestrova::runner
