#include "rate_search.h"

#include <cmath>
#include <limits>

namespace kestrova::runner {

QString RateSearch::Boundary() const {
    if (boundedByDevice) {
        return QStringLiteral("bounded by the device");
    }
    if (maxBufferRate <= 0.0) {
        return QStringLiteral("nothing sustained");
    }
    if (maxBufferRate * kRateTolerance >= kMaxBufferRate) {
        return QStringLiteral("the top of the search range");
    }
    return QStringLiteral("bounded by this machine");
}

namespace {

/// The sampling rate of a buffer rate, or 0 when it does not fit the setting.
std::int32_t SamplingRateOf(double bufferRate, std::int32_t sampleNumber) {
    const double rate = std::round(bufferRate * sampleNumber);
    if (rate > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(std::max(1.0, rate));
}

/// Why a run did not complete: its outcome and, where it has one, its message.
QString WhyNotCompleted(const TrialOutcome& result) {
    if (result.reason.isEmpty()) {
        return OutcomeText(result.outcome);
    }
    if (result.outcome == Outcome::Refused) {
        return result.reason;
    }
    return OutcomeText(result.outcome) + QStringLiteral(": ") + result.reason;
}

}  // namespace

RateSearch FindMaxRate(std::int32_t sampleNumber, double headroom, const TrialFunction& trial,
                       const std::function<bool()>& stop) {
    RateSearch search;
    // Returns whether the rate passed; a refusal ends the search.
    const auto attempt = [&](double bufferRate) {
        Trial t;
        t.bufferRate = bufferRate;
        const std::int32_t rate = SamplingRateOf(bufferRate, sampleNumber);
        if (rate == 0) {
            t.result.outcome = Outcome::Refused;
            t.result.reason = QStringLiteral("the sampling rate does not fit the setting");
            t.result.headroom = std::numeric_limits<double>::quiet_NaN();
        } else {
            t.samplingRate = rate;
            t.result = trial(t.samplingRate);
        }
        if (t.result.outcome == Outcome::Interrupted) {
            search.interrupted = true;
        }
        if (t.result.outcome != Outcome::Completed) {
            t.why = WhyNotCompleted(t.result);
        } else if (!t.result.deviceBehind.isEmpty()) {
            // A simulated device that cannot keep its own pace says nothing of the machine.
            t.why = t.result.deviceBehind;
        } else if (!(t.result.headroom >= headroom)) {
            t.why = QStringLiteral("headroom %1 below the %2 asked")
                        .arg(t.result.headroom, 0, 'f', 3)
                        .arg(headroom, 0, 'f', 3);
        } else {
            t.passed = true;
            search.maxBufferRate = bufferRate;
            search.maxSamplingRate = t.samplingRate;
            search.headroomAtMax = t.result.headroom;
        }
        search.trials.append(t);
        return t.passed;
    };

    double low = kMinBufferRate;   // highest rate known to pass (assumed until tried)
    double high = kMaxBufferRate;  // lowest rate known to fail (assumed until tried)
    bool highRefused = false;      // whether `high` is a rate the device refused
    while (high / low > kRateTolerance) {
        if (stop && stop()) {
            search.interrupted = true;
            return search;
        }
        const double middle = std::sqrt(low * high);
        const bool passed = attempt(middle);
        if (search.interrupted) {
            return search;
        }
        if (passed) {
            low = middle;
        } else {
            // A refusal bounds the search from above like a failure: the rates the device
            // accepts below it are still searched, up to the device's maximum.
            high = middle;
            highRefused = search.trials.last().result.outcome == Outcome::Refused;
        }
    }
    search.boundedByDevice = highRefused;
    // The bracket closed without a trial at its ends: try the lowest rate when nothing
    // passed, so that "nothing sustained" is a measured answer.
    if (search.maxBufferRate <= 0.0 && !(stop && stop())) {
        attempt(kMinBufferRate);
    }
    return search;
}

QString Confirmation::Answer() const {
    if (Held()) {
        return QStringLiteral("held");
    }
    if (interrupted || runs.isEmpty()) {
        return QStringLiteral("not confirmed");
    }
    return QStringLiteral("no rate held");
}

Confirmation ConfirmMaxRate(const RateSearch& search, std::int32_t sampleNumber, double seconds,
                            const TrialFunction& run, const std::function<bool()>& stop) {
    Confirmation confirmation;
    confirmation.seconds = seconds;
    confirmation.lowestSamplingRate = SamplingRateOf(kMinBufferRate, sampleNumber);
    if (search.maxBufferRate <= 0.0 || search.interrupted) {
        return confirmation;
    }
    double bufferRate = search.maxBufferRate;
    while (true) {
        if (stop && stop()) {
            confirmation.interrupted = true;
            return confirmation;
        }
        Trial t;
        t.bufferRate = bufferRate;
        t.samplingRate = SamplingRateOf(bufferRate, sampleNumber);
        t.result = run(t.samplingRate);
        if (t.result.outcome == Outcome::Interrupted) {
            confirmation.interrupted = true;
        }
        if (t.result.outcome != Outcome::Completed) {
            t.why = WhyNotCompleted(t.result);
        } else if (!t.result.sustained) {
            t.why = QStringLiteral("not sustained");
        } else {
            t.passed = true;
            confirmation.heldBufferRate = bufferRate;
            confirmation.heldSamplingRate = t.samplingRate;
            confirmation.heldHeadroom = t.result.headroom;
            confirmation.heldSeconds = t.result.elapsedS;
        }
        confirmation.runs.append(t);
        if (t.passed || confirmation.interrupted || bufferRate <= kMinBufferRate) {
            return confirmation;
        }
        // The next step down, and the lowest rate itself as the last one.
        bufferRate = std::max(kMinBufferRate, bufferRate * kConfirmStep);
    }
}

}  // namespace kestrova::runner
