#include "stall_model.h"

#include "gap_series.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace kestrova::runner {

std::vector<double> StallPeaksUs(const std::vector<double>& latenessUs) {
    // Passes run a little behind their earliest pace nearly always (tens of µs of
    // hand-over): a stall begins above the floor and ends when the backlog is back below.
    std::vector<double> peaks;
    double peak = 0.0;
    for (const double lateness : latenessUs) {
        if (lateness > kStallFloorUs) {
            peak = std::max(peak, lateness);
        } else if (peak > 0.0) {
            peaks.push_back(peak);
            peak = 0.0;
        }
    }
    if (peak > 0.0) {
        peaks.push_back(peak);  // a stall still under way at the end counts as far as it got
    }
    return peaks;
}

ParetoMoments FitParetoMoments(std::vector<double> excesses) {
    ParetoMoments fit;
    const auto n = static_cast<double>(excesses.size());
    if (excesses.size() < 2) {
        return fit;
    }
    std::sort(excesses.begin(), excesses.end());
    // a0 estimates E[Y], a1 estimates E[Y (1 - F(Y))] (unbiased plotting weights).
    double a0 = 0.0;
    double a1 = 0.0;
    for (std::size_t i = 0; i < excesses.size(); ++i) {
        a0 += excesses[i];
        a1 += excesses[i] * (n - 1.0 - static_cast<double>(i)) / (n - 1.0);
    }
    a0 /= n;
    a1 /= n;
    const double spread = a0 - 2.0 * a1;
    if (!(spread > 0.0) || !(a0 > 0.0)) {
        return fit;  // all alike: nothing to fit a shape to
    }
    fit.ok = true;
    fit.shape = 2.0 - a0 / spread;
    fit.scale = 2.0 * a0 * a1 / spread;
    return fit;
}

StallTail FitStallTail(std::vector<double> peaksUs, double watchedS) {
    StallTail tail;
    tail.watchedS = watchedS;
    std::erase_if(peaksUs, [](double p) { return !(p > kStallFloorUs); });
    std::sort(peaksUs.begin(), peaksUs.end(), std::greater<>());
    tail.stalls = static_cast<std::int64_t>(peaksUs.size());
    tail.longestUs = peaksUs.empty() ? 0.0 : peaksUs.front();
    tail.peaksUs = peaksUs;
    if (!(watchedS > 0.0)) {
        tail.why = QStringLiteral("nothing was watched");
        return tail;
    }
    if (tail.stalls <= kMinExcesses) {
        tail.why = QStringLiteral(
                       "%1 stalls longer than %2 ms in %3 s: too few to fit a tail to "
                       "(more than %4 are needed); watch longer")
                       .arg(tail.stalls)
                       .arg(kStallFloorUs / 1e3, 0, 'f', 1)
                       .arg(watchedS, 0, 'f', 0)
                       .arg(kMinExcesses);
        return tail;
    }
    // The longest tenth, at least kMinExcesses: the threshold is the next stall down, and
    // only stalls strictly longer than it are excesses (ties stay below).
    auto take = static_cast<std::int64_t>(std::ceil(kTailShare * static_cast<double>(tail.stalls)));
    take = std::clamp<std::int64_t>(take, kMinExcesses, tail.stalls - 1);
    tail.thresholdUs = peaksUs[static_cast<std::size_t>(take)];
    std::vector<double> excesses;
    for (const double p : peaksUs) {
        if (p > tail.thresholdUs) {
            excesses.push_back(p - tail.thresholdUs);
        }
    }
    tail.excesses = static_cast<std::int64_t>(excesses.size());
    const ParetoMoments moments = FitParetoMoments(excesses);
    if (!moments.ok || tail.excesses < kMinExcesses / 2) {
        tail.why = QStringLiteral("the longest stalls are all alike (%1 ms): no tail to fit")
                       .arg(tail.thresholdUs / 1e3, 0, 'f', 1);
        return tail;
    }
    tail.fitted = true;
    tail.shapeFitted = moments.shape;
    if (moments.shape >= 0.0) {
        tail.shape = moments.shape;
        tail.scaleUs = moments.scale;
    } else {
        // The exponential tail: its one moment is the mean excess.
        tail.shape = 0.0;
        tail.scaleUs = std::accumulate(excesses.begin(), excesses.end(), 0.0) /
                       static_cast<double>(excesses.size());
    }
    return tail;
}

double StallTail::RatePerSecond(double us) const {
    if (!(watchedS > 0.0)) {
        return 0.0;
    }
    if (!fitted || us < thresholdUs) {
        // Counted: the stalls seen longer than `us`.
        const auto longer = std::lower_bound(peaksUs.begin(), peaksUs.end(), us, std::greater<>()) -
                            peaksUs.begin();
        return static_cast<double>(longer) / watchedS;
    }
    const double y = (us - thresholdUs) / scaleUs;
    const double survival = shape > 1e-9 ? std::pow(1.0 + shape * y, -1.0 / shape) : std::exp(-y);
    return static_cast<double>(excesses) / watchedS * survival;
}

double StallToAbsorbUs(const StallTail& tail, double holdSeconds, double risk) {
    const double target = -std::log1p(-risk) / holdSeconds;  // stalls per second allowed
    if (!tail.fitted) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const double above = static_cast<double>(tail.excesses) / tail.watchedS;
    if (target >= above) {
        // Within what was counted: the longest stall that comes often enough to matter.
        const auto allowed = static_cast<std::size_t>(std::floor(target * tail.watchedS));
        return allowed < tail.peaksUs.size() ? tail.peaksUs[allowed] : kStallFloorUs;
    }
    const double survival = target / above;
    const double y = tail.shape > 1e-9
                         ? tail.scaleUs / tail.shape * (std::pow(survival, -tail.shape) - 1.0)
                         : -tail.scaleUs * std::log(survival);
    return tail.thresholdUs + y;
}

RingRisk RiskOf(const StallTail& tail, double periodUs, std::int32_t buffers, double holdSeconds) {
    RingRisk risk;
    risk.buffers = buffers;
    risk.absorbsUs = static_cast<double>(buffers - 1) * periodUs;
    risk.lossesPerSecond = tail.RatePerSecond(risk.absorbsUs);
    risk.expectedSecondsToLoss = risk.lossesPerSecond > 0.0
                                     ? 1.0 / risk.lossesPerSecond
                                     : std::numeric_limits<double>::infinity();
    risk.lossChance = -std::expm1(-risk.lossesPerSecond * holdSeconds);
    return risk;
}

namespace {

// The fewest buffers of `periodUs` that absorb a stall of `stallUs`: (N - 1) periods.
std::int64_t BuffersFor(double stallUs, double periodUs) {
    return std::max<std::int64_t>(2, static_cast<std::int64_t>(std::ceil(stallUs / periodUs)) + 1);
}

}  // namespace

RingAdvice AdviseRing(const StallTail& tail, std::int32_t samplingRate, std::int32_t sampleNumber,
                      double holdSeconds, double risk) {
    RingAdvice advice;
    const double stallUs = StallToAbsorbUs(tail, holdSeconds, risk);
    if (std::isnan(stallUs) || samplingRate <= 0 || sampleNumber <= 0) {
        return advice;
    }
    const auto fits = [](std::int64_t buffers, std::int64_t samples) {
        return buffers <= kMaxBufferNumber && buffers * samples <= kMaxRingSamples;
    };
    const auto periodOf = [&](std::int64_t samples) {
        return DevicePeriodUs(static_cast<std::int32_t>(samples), samplingRate);
    };
    std::int64_t samples = sampleNumber;
    std::int64_t buffers = BuffersFor(stallUs, periodOf(samples));
    if (!fits(buffers, samples)) {
        // A longer buffer: the ring's time grows with it until the device's memory bounds
        // the number of buffers; past that, a longer buffer only shortens the ring.
        const std::int64_t best = kMaxRingSamples / kMaxBufferNumber;
        for (samples = sampleNumber + 1; samples <= best; ++samples) {
            buffers = BuffersFor(stallUs, periodOf(samples));
            if (fits(buffers, samples)) {
                break;
            }
        }
        if (samples > best) {
            return advice;
        }
        advice.largerSamples = true;
    }
    advice.found = true;
    advice.bufferNumber = static_cast<std::int32_t>(buffers);
    advice.sampleNumber = static_cast<std::int32_t>(samples);
    advice.risk = RiskOf(tail, periodOf(samples), advice.bufferNumber, holdSeconds);
    advice.memoryBytes = buffers * samples * 2;
    return advice;
}

}  // namespace kestrova::runner
