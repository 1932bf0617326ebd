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
    double headroom = 0.0;  ///< NaN when the trial ran no buffer
    QString reason;         ///< the run's message when it did not complete
    QString deviceBehind;   ///< why the device was not on pace; empty when it was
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

/// Runs one trial at a sampling rate (samples per second).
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
