/*
 * Judges how well a stall model predicts data losses and renders the whole hold answer as text or
 * JSON. ReplayRows sets the model's losses for a ring beside those of a replayed series and grades
 * them with a Poisson interval, which rests on the quantile functions above it. CountHalves and
 * Unsteady check that the stall rate did not drift during the watch. HoldText and HoldJson read a
 * HoldReport that has to be filled beforehand, and both leave out risk and advice when the tail in
 * use was not fitted. Times are held in microseconds or seconds and converted to milliseconds on
 * output.
 */
#include "hold_report.h"

#include "json_report.h"
#include "program_options.h"
#include "text_report.h"

#include <QJsonArray>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kestrova::runner {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Shared by Every and DurationText, so that both change their wording at the same duration.
constexpr double kTenThousandYears = 1e4 * 365.25 * 86400.0;
// A ring that lost nothing in the replay, where the model expected fewer losses than
// this, could not have shown the model wrong: it is no test of it.
constexpr double kUntested = 0.5;
// How sure a replayed row must be before it calls the model wrong.
constexpr double kReplayConfidence = 0.90;

// The standard normal quantile (Acklam's rational approximation, 1e-9 relative).
double NormalQuantile(double p) {
    static constexpr std::array<double, 6> a{-3.969683028665376e+01, 2.209460984245205e+02,
                                             -2.759285104469687e+02, 1.383577518672690e+02,
                                             -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr std::array<double, 5> b{-5.447609879822406e+01, 1.615858368580409e+02,
                                             -1.556989798598866e+02, 6.680131188771972e+01,
                                             -1.328068155288572e+01};
    static constexpr std::array<double, 6> c{-7.784894002430293e-03, -3.223964580411365e-01,
                                             -2.400758277161838e+00, -2.549732539343734e+00,
                                             4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr std::array<double, 4> d{7.784695709041462e-03, 3.224671290700398e-01,
                                             2.445134137142996e+00, 3.754408661907416e+00};
    // Below this probability, and above its mirror image, the central formula gives way to one for
    // the tails. The 0.05 and 0.95 that a 90% interval asks for both fall in the central part.
    const double low = 0.02425;
    if (p < low) {
        // Needs p above 0, since the logarithm of 0 is infinite. For p = 0.01 q is about 3.03 and
        // the result about -2.33.
        const double q = std::sqrt(-2 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
               ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    if (p > 1 - low) {
        // The normal distribution is symmetric: the quantile of 0.99 is minus that of 0.01. The
        // mirrored value falls in the lower tail, so this recurses just once.
        return -NormalQuantile(1 - p);
    }
    // The central formula is odd in q, which makes the result exactly 0 at p = 0.5.
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
}

// The chi-square quantile: exact for two degrees of freedom, Wilson-Hilferty above.
double ChiSquareQuantile(double p, double freedom) {
    // Comparing doubles for equality works because the callers pass whole numbers. Two degrees
    // arise for the upper bound of 0 losses and the lower bound of 1 loss, where the approximation
    // would be at its weakest.
    if (freedom == 2.0) {
        return -2.0 * std::log1p(-p);
    }
    // The cube root of chi-square over its degrees of freedom is nearly normal with mean 1 - k and
    // variance k. For p = 0.95 and 10 degrees, k is 0.0222, the cube root 1.223 and the result
    // 18.29. The degrees must be above 0; the clamp stops a small p from giving a negative
    // quantile.
    const double k = 2.0 / (9.0 * freedom);
    const double cube = 1.0 - k + NormalQuantile(p) * std::sqrt(k);
    return freedom * std::max(0.0, cube * cube * cube);
}

QString Thousands(std::int64_t n) {
    // Fixed to English, so the digits group the same way whatever the user's locale is.
    return QLocale(QLocale::English).toString(static_cast<qlonglong>(n));
}

QString Ms(double us, int decimals = 1) {
    return QStringLiteral("%1 ms").arg(us / 1e3, 0, 'f', decimals);
}

QString Every(double perSecond) {
    // Written as a negation so that NaN ends here too, along with zero and negative rates, before
    // the division.
    if (!(perSecond > 0.0)) {
        return QStringLiteral("never");
    }
    // DurationText would answer "more than 10,000 years" here, which does not read after "every".
    if (1.0 / perSecond > kTenThousandYears) {
        return QStringLiteral("less than once in 10,000 years");
    }
    return QStringLiteral("every ") + DurationText(1.0 / perSecond);
}

QString Bytes(std::int64_t bytes) {
    // Binary units: 64 buffers of 4,096 samples at 2 bytes are 524,288 bytes, shown as 512.0 KiB.
    if (bytes >= 1024 * 1024) {
        return QStringLiteral("%1 MiB").arg(static_cast<double>(bytes) / (1024.0 * 1024.0), 0, 'f',
                                            1);
    }
    return QStringLiteral("%1 KiB").arg(static_cast<double>(bytes) / 1024.0, 0, 'f', 1);
}

QString Percent(double chance) {
    // A small chance such as 0.0004 would print as 0.0% and look like none at all. A chance of
    // exactly 0 does print as 0.0%.
    if (chance > 0.0 && chance < 0.001) {
        return QStringLiteral("below 0.1%");
    }
    return QStringLiteral("%1%").arg(chance * 100.0, 0, 'f', 1);
}

QJsonObject TailJson(const StallTail& tail) {
    // These keys are present whether or not the fit succeeded. After them come either the
    // parameters of the fit or the reason there is none, so a reader has to look at "fitted"
    // first.
    QJsonObject json{{QStringLiteral("watchedSeconds"), tail.watchedS},
                     {QStringLiteral("stallsAboveFloor"), static_cast<double>(tail.stalls)},
                     {QStringLiteral("floorMs"), kStallFloorUs / 1e3},
                     {QStringLiteral("longestMs"), tail.longestUs / 1e3},
                     {QStringLiteral("fitted"), tail.fitted}};
    if (tail.fitted) {
        json.insert(QStringLiteral("method"),
                    QStringLiteral("generalised Pareto, probability-weighted moments"));
        json.insert(QStringLiteral("thresholdMs"), tail.thresholdUs / 1e3);
        json.insert(QStringLiteral("excesses"), static_cast<double>(tail.excesses));
        json.insert(QStringLiteral("shapeFitted"), tail.shapeFitted);
        json.insert(QStringLiteral("shape"), tail.shape);
        json.insert(QStringLiteral("scaleMs"), tail.scaleUs / 1e3);
    } else {
        json.insert(QStringLiteral("why"), tail.why);
    }
    return json;
}

QJsonObject RiskJson(const RingRisk& risk) {
    // HoldJson also copies these keys into the advice object, so a new key here must not clash
    // with one set there. The expected time can be infinite, which JSON has no number for.
    return {{QStringLiteral("bufferNumber"), risk.buffers},
            {QStringLiteral("absorbsMs"), risk.absorbsUs / 1e3},
            {QStringLiteral("expectedSecondsToLoss"), NumberOrNull(risk.expectedSecondsToLoss)},
            {QStringLiteral("lossChance"), risk.lossChance}};
}

// Printed by HoldText, folded to 80 columns, and stored by HoldJson as one string.
const char kOutside[] =
    "Outside this model: overruns (passes slower than the buffer period), which no ring "
    "absorbs; the verdict of a measurement (kestrova-run without --hold) says whether the "
    "passes keep up. The model takes the machine as it was while watched: stalls from work "
    "that comes later (backups, builds, other programs) are not in it.";

}  // namespace

QString DurationText(double seconds) {
    // An infinite expected time means that no loss is foreseen; NaN takes this way out as well.
    if (!std::isfinite(seconds)) {
        return QStringLiteral("never");
    }
    const auto with = [](double value, const char* unit) {
        // One decimal below ten and none from there on, so 2.5 h keeps its half and 25 h stays
        // short.
        return QStringLiteral("%1 %2")
            .arg(value, 0, 'f', value < 10.0 ? 1 : 0)
            .arg(QLatin1String(unit));
    };
    // Whole milliseconds, so anything under half a millisecond reads "0 ms".
    if (seconds < 1.0) {
        return QStringLiteral("%1 ms").arg(seconds * 1e3, 0, 'f', 0);
    }
    // From here up to days, a unit is kept until the value reaches two of the next: 90 s stays "90
    // s", 5,400 s gives "90 min" and 7,200 s gives "2.0 h". The tests depend on their ascending
    // order.
    if (seconds < 120.0) {
        return with(seconds, "s");
    }
    if (seconds < 2.0 * 3600.0) {
        return with(seconds / 60.0, "min");
    }
    if (seconds < 2.0 * 86400.0) {
        return with(seconds / 3600.0, "h");
    }
    if (seconds < 2.0 * 365.25 * 86400.0) {
        return with(seconds / 86400.0, "days");
    }
    if (seconds > kTenThousandYears) {
        return QStringLiteral("more than 10,000 years");
    }
    return with(seconds / (365.25 * 86400.0), "years");
}

PoissonInterval PoissonMeanInterval(std::int64_t count, double confidence) {
    // The part left outside the interval is split evenly, 0.05 on either side at a confidence of
    // 0.90.
    const double tail = (1.0 - confidence) / 2.0;
    const auto k = static_cast<double>(count);
    PoissonInterval interval;
    // Uses the exact link between Poisson counts and chi-square. Four losses at 0.90 give a mean
    // between about 1.36 and 9.15. A count of 0 has no lower bound but 0, and would otherwise ask
    // for a quantile with 0 degrees of freedom, which divides by zero.
    interval.low = count == 0 ? 0.0 : ChiSquareQuantile(tail, 2.0 * k) / 2.0;
    // The two extra degrees keep this bound defined at a count of 0, where it is about 3.0 losses
    // at a confidence of 0.90.
    interval.high = ChiSquareQuantile(1.0 - tail, 2.0 * k + 2.0) / 2.0;
    return interval;
}

QList<std::int32_t> RingSteps(std::int32_t asked) {
    QList<std::int32_t> rings;
    for (std::int32_t decade = 1; decade <= 10000; decade *= 10) {
        // Steps of 1, 2 and 5 in a decade are nearly even on a log scale. With 64 asked the list
        // begins 2, 5, 10, 20, 50, 64, 100.
        for (const std::int32_t step : {1, 2, 5}) {
            const std::int32_t ring = step * decade;
            // Leaves out the ring of 1 from the first decade and whatever passes the device's
            // limit in the last.
            if (ring >= 2 && ring <= kMaxBufferNumber) {
                rings.append(ring);
            }
        }
    }
    // The largest ring is added even if the steps have already reached it; the duplicate goes
    // below.
    rings.append(kMaxBufferNumber);
    if (asked >= 2 && !rings.contains(asked)) {
        rings.append(asked);
    }
    // The sort has to come first, because std::unique removes equal values only where they are
    // neighbours.
    std::sort(rings.begin(), rings.end());
    rings.erase(std::unique(rings.begin(), rings.end()), rings.end());
    return rings;
}

QList<ReplayRow> ReplayRows(const StallTail& tail, const std::vector<double>& intervalsUs,
                            const std::vector<double>& latenessUs, double periodUs,
                            std::size_t from, const QList<std::int32_t>& rings) {
    // One row for each ring, in the order given. The comparison tests the model only if the tail
    // was fitted on data before `from`, and nothing here checks that.
    QList<ReplayRow> rows;
    for (const std::int32_t buffers : rings) {
        ReplayRow row;
        row.buffers = buffers;
        row.replay = ReplayRing(intervalsUs, latenessUs, periodUs, buffers, from);
        // Taken over the replay's own span, so prediction and observation cover the same exposure.
        const RingRisk risk = RiskOf(tail, periodUs, buffers, row.replay.spanS);
        row.absorbsMs = risk.absorbsUs / 1e3;
        row.modelSeconds = risk.expectedSecondsToLoss;
        // The expected number of losses, the rate times the span. It is compared with the interval
        // for the mean count, not with the bare count.
        row.modelLosses = risk.lossesPerSecond * row.replay.spanS;
        // The replay is one long exposure: seconds per loss is its maximum-likelihood
        // time to the first loss, censoring included (no loss: at least the span).
        const PoissonInterval mean = PoissonMeanInterval(row.replay.losses, kReplayConfidence);
        const double span = row.replay.spanS;
        // Four losses in 3,600 s make 900 s per loss, with an interval from about 394 s to 2,646
        // s.
        row.observedSeconds =
            row.replay.losses > 0 ? span / static_cast<double>(row.replay.losses) : kInfinity;
        // Dividing by the count swaps the ends: the highest mean gives the shortest time. With no
        // loss this is still finite, about a third of the span.
        row.observedLowSeconds = span / mean.high;
        // With no loss the lower mean is 0, so the time has no upper limit.
        row.observedHighSeconds = mean.low > 0.0 ? span / mean.low : kInfinity;
        // Has to be tested first. With no loss and 0.2 expected, the interval from 0 to about 3.0
        // contains the model's value, and the row would count as agreement though it proves
        // nothing.
        if (row.replay.losses == 0 && row.modelLosses < kUntested) {
            row.verdict = QStringLiteral("no loss, none expected");
        } else if (row.modelLosses > mean.high) {
            // The model foresaw more losses than the replay can be squared with, for instance 5
            // expected and none seen.
            row.verdict = QStringLiteral("too cautious");
        } else if (row.modelLosses < mean.low) {
            // Cannot be reached with no loss, since the lower bound is then 0.
            row.verdict = QStringLiteral("too hopeful");
        } else {
            row.verdict = QStringLiteral("agrees");
        }
        rows.append(row);
    }
    return rows;
}

void CountHalves(HoldReport& report, const std::vector<double>& latenessUs, double thresholdUs) {
    // Halves by number of passes, not by time; with an odd number the extra pass goes to the
    // second half.
    const auto middle = latenessUs.begin() + static_cast<std::ptrdiff_t>(latenessUs.size() / 2);
    const auto count = [thresholdUs](std::vector<double> half) {
        // Peaks are sought in each half on its own, and a peak equal to the threshold does not
        // count. HoldText prints these counts beside the threshold of the tail in use, so the
        // caller has to pass that same value.
        const std::vector<double> peaks = StallPeaksUs(half);
        return static_cast<std::int64_t>(
            std::count_if(peaks.begin(), peaks.end(), [&](double p) { return p > thresholdUs; }));
    };
    // The braces build a new vector from the pair of iterators. They are not read as two elements,
    // because an iterator does not convert to double.
    report.firstHalf = count({latenessUs.begin(), middle});
    report.secondHalf = count({middle, latenessUs.end()});
}

bool Unsteady(std::int64_t firstHalf, std::int64_t secondHalf) {
    // The difference of two Poisson counts with equal means has a variance of about their sum, so
    // the limit is three standard deviations. 40 and 60 differ by 20, within the limit of 30; 30
    // and 70 differ by 40 and are unsteady. No stalls at all count as steady.
    const auto total = static_cast<double>(firstHalf + secondHalf);
    return total > 0.0 &&
           std::abs(static_cast<double>(firstHalf - secondHalf)) > 3.0 * std::sqrt(total);
}

QString HoldText(const HoldReport& r) {
    QString text;
    QTextStream out(&text);
    out << "How long will it hold: " << r.samplingRate << " samples/s, " << r.sampleNumber
        << " samples per buffer (period " << FixedText(r.periodUs / 1e3, 3) << " ms), a ring of "
        << r.bufferNumber << " buffers\n";
    // The tail that the answer rests on, which may come from the wake-ups. The counts of buffer
    // stalls below still come from r.tail.
    const StallTail& used = r.Used();
    // An empty source means the series was measured in this run; otherwise it names where the
    // series came from, and machine and date are printed with it.
    if (r.source.isEmpty()) {
        out << "Watched: " << FixedText(r.tail.watchedS, 1) << " s, " << Thousands(r.passes)
            << " buffers with a ring of " << r.watchRing;
        if (r.watchRing > r.bufferNumber) {
            out << " (deeper than asked, so that no stall ends the watch)";
        }
        out << "; " << r.watchOutcome << (r.interrupted ? ", cut short" : "") << '\n';
    } else {
        out << "Fitted on the first " << FixedText(r.tail.watchedS, 1) << " s of " << r.source
            << " (" << r.machine << ", " << r.date << "; " << Thousands(r.passes)
            << " buffers with a ring of " << r.watchRing << ", " << r.watchOutcome << ")\n";
    }
    out << "Stalls (buffers starting late) longer than " << Ms(kStallFloorUs) << ": "
        << Thousands(r.tail.stalls) << ", the longest " << Ms(r.tail.longestUs) << '\n';
    if (r.wakeUpsWatched) {
        out << "Timer wake-ups beside it: " << Thousands(r.wakeUps) << ", "
            << Thousands(r.wakeTail.stalls) << " later than " << Ms(kStallFloorUs)
            << ", the longest " << Ms(r.wakeTail.longestUs) << '\n';
    }
    // Without a fit there is no rate to work with, so the text ends here, before any risk or
    // advice, but still states the limits of the model.
    if (!used.fitted) {
        out << "No tail: " << used.why << '\n';
        out << FoldLines(QString::fromUtf8(kOutside), 80);
        return text;
    }
    out << "Tail" << (r.fromWakeUps ? " (from the wake-ups: too few buffer stalls)" : "")
        << ": generalised Pareto over the " << used.excesses << " stalls longer than "
        << Ms(used.thresholdUs, 2) << ", by probability-weighted moments: shape "
        << FixedText(used.shape, 2);
    // A generalised Pareto of shape 0 is the exponential tail. The fitted value is shown beside
    // it, so the reader can see that the fit itself gave something else.
    if (used.shapeFitted < 0.0) {
        out << " (fitted " << FixedText(used.shapeFitted, 2) << ", taken as 0)";
    }
    out << ", scale " << Ms(used.scaleUs, 2) << '\n';
    // CountHalves works on the lateness of buffers, so its counts say nothing about a tail taken
    // from the wake-ups.
    if (!r.fromWakeUps) {
        out << "The two halves of the watch: " << r.firstHalf << " and " << r.secondHalf
            << " stalls longer than " << Ms(used.thresholdUs, 2)
            << (Unsteady(r.firstHalf, r.secondHalf)
                    ? ": more apart than chance makes them; the machine's stalls changed while "
                      "watched, and the answer stands for neither half: watch longer\n"
                    : ", within chance\n");
    }
    out << "How often a stall is longer than (counted below " << Ms(used.thresholdUs, 2)
        << ", from the tail above):\n";
    // The table runs to ten times the longest stall seen, or further if the stall to absorb or the
    // current ring lies beyond. With a longest stall of 12 ms and the others shorter, the last row
    // is 100 ms.
    const double reach = std::max({used.longestUs * 10.0, r.stallToAbsorbUs, r.current.absorbsUs});
    for (double ms : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0,
                      10000.0, 20000.0, 50000.0}) {
        // Durations up to the floor are skipped, as stalls that short are not counted. The 1%
        // slack keeps a row that equals the reach despite rounding.
        if (ms * 1e3 <= kStallFloorUs || ms * 1e3 > reach * 1.01) {
            continue;
        }
        out << QStringLiteral("  %1  %2\n")
                   .arg(Ms(ms * 1e3, 0), 9)
                   .arg(Every(used.RatePerSecond(ms * 1e3)));
    }
    out << "Current ring (" << r.bufferNumber << " buffers absorb " << Ms(r.current.absorbsUs)
        << "): expected time to the first loss " << DurationText(r.current.expectedSecondsToLoss)
        << "; chance of a loss within " << DurationText(r.holdSeconds) << ": "
        << Percent(r.current.lossChance) << '\n';
    out << "Advised for " << DurationText(r.holdSeconds) << " with at most "
        << FixedText(r.risk * 100.0, 1) << "% chance of a loss: ";
    if (r.advice.found) {
        // Here the buffer period changes as well, so the advice carries the stalls over to a size
        // at which they were not watched. That is why the text asks for a new watch.
        if (r.advice.largerSamples) {
            out << "SampleNumber=" << r.advice.sampleNumber
                << " BufferNumber=" << r.advice.bufferNumber << " (no ring of " << r.sampleNumber
                << "-sample buffers up to " << kMaxBufferNumber
                << " buffers is enough; the stalls were watched at " << r.sampleNumber
                << " samples per buffer: watch again at the new size)";
        } else {
            out << "BufferNumber=" << r.advice.bufferNumber;
        }
        out << ", absorbs " << Ms(r.advice.risk.absorbsUs) << ", expected time to the first loss "
            << DurationText(r.advice.risk.expectedSecondsToLoss) << ", ring memory "
            << Bytes(r.advice.memoryBytes) << " (" << r.advice.bufferNumber << " x "
            << r.advice.sampleNumber << " samples x 2 bytes)\n";
    } else {
        // Names the stall that has to be absorbed, so the reader can see how far out of reach the
        // duration and chance asked for are.
        out << "none: a stall of " << Ms(r.stallToAbsorbUs)
            << " must be absorbed, longer than any ring the device holds ("
            << kMaxRingSamples / (1024 * 1024) << " Mi samples) at this rate\n";
    }
    if (!r.replay.isEmpty()) {
        int agree = 0;
        int tested = 0;
        out << "\nReplay of the rest of the series (" << DurationText(r.replaySpanS)
            << "): a pass that starts more than N-1 periods late is a loss for a ring of N;\n"
               "seconds per loss with its 90% interval, against the model's expected time\n";
        // The field widths here and in the row format below must match, or the columns drift
        // apart.
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
                   .arg(QStringLiteral("ring"), 6)
                   .arg(QStringLiteral("absorbs"), 10)
                   .arg(QStringLiteral("model"), 22)
                   .arg(QStringLiteral("expected"), 9)
                   .arg(QStringLiteral("losses"), 7)
                   .arg(QStringLiteral("first at"), 10)
                   .arg(QStringLiteral("replay (90% interval)"), 36)
                   .arg(QStringLiteral("verdict"));
        for (const ReplayRow& row : r.replay) {
            // A ring without loss has only a lower bound to show; its other two times are
            // infinite.
            const QString observed = row.replay.losses > 0
                                         ? QStringLiteral("%1 (%2 to %3)")
                                               .arg(DurationText(row.observedSeconds),
                                                    DurationText(row.observedLowSeconds),
                                                    DurationText(row.observedHighSeconds))
                                         : QStringLiteral("none (at least %1)")
                                               .arg(DurationText(row.observedLowSeconds));
            out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8\n")
                       .arg(row.buffers, 6)
                       .arg(Ms(row.absorbsMs * 1e3), 10)
                       .arg(DurationText(row.modelSeconds), 22)
                       .arg(row.modelLosses, 9, 'f', 1)
                       .arg(row.replay.losses, 7)
                       .arg(row.replay.losses > 0 ? DurationText(row.replay.firstLossS)
                                                  : QStringLiteral("-"),
                            10)
                       .arg(observed, 36)
                       .arg(row.verdict);
            // Counts by the wording of the verdict, so a change to those texts in ReplayRows has
            // to be made here too.
            agree += row.verdict == QLatin1String("agrees") ? 1 : 0;
            // Rows where no loss was seen and none expected stay out of the total: with 14 rings,
            // 9 of them such rows and 4 agreeing, the line says 4 of the 5.
            tested += row.verdict.startsWith(QLatin1String("no loss")) ? 0 : 1;
        }
        out << agree << " of the " << tested
            << " ring sizes that lost data in the replay or were expected to agree with the "
               "model\n";
    }
    out << FoldLines(QString::fromUtf8(kOutside), 80);
    return text;
}

QJsonObject HoldJson(const HoldReport& r) {
    // These keys are present in every answer. The wake-ups, the current ring with the advice, and
    // the replay are added below only when there is something to report, so a reader has to allow
    // for missing keys.
    QJsonObject json{
        {QStringLiteral("samplingRate"), r.samplingRate},
        {QStringLiteral("sampleNumber"), r.sampleNumber},
        {QStringLiteral("bufferNumber"), r.bufferNumber},
        {QStringLiteral("periodMs"), r.periodUs / 1e3},
        {QStringLiteral("holdSeconds"), r.holdSeconds},
        {QStringLiteral("riskAsked"), r.risk},
        {QStringLiteral("watch"),
         QJsonObject{
             {QStringLiteral("source"), r.source.isEmpty() ? QStringLiteral("measured") : r.source},
             {QStringLiteral("seconds"), r.tail.watchedS},
             {QStringLiteral("bufferNumber"), r.watchRing},
             {QStringLiteral("buffers"), static_cast<double>(r.passes)},
             {QStringLiteral("outcome"), r.watchOutcome},
             {QStringLiteral("interrupted"), r.interrupted}}},
        {QStringLiteral("stalls"), TailJson(r.tail)},
        {QStringLiteral("halves"),
         QJsonObject{{QStringLiteral("first"), static_cast<double>(r.firstHalf)},
                     {QStringLiteral("second"), static_cast<double>(r.secondHalf)},
                     {QStringLiteral("steady"), !Unsteady(r.firstHalf, r.secondHalf)}}},
        {QStringLiteral("tailUsed"),
         r.fromWakeUps ? QStringLiteral("wakeUps") : QStringLiteral("stalls")},
        {QStringLiteral("outsideModel"), QString::fromUtf8(kOutside)},
    };
    if (r.wakeUpsWatched) {
        // The same layout as "stalls", with the number of wake-ups added.
        QJsonObject wake = TailJson(r.wakeTail);
        wake.insert(QStringLiteral("wakeUps"), static_cast<double>(r.wakeUps));
        json.insert(QStringLiteral("wakeUps"), wake);
    }
    if (r.Used().fitted) {
        json.insert(QStringLiteral("current"), RiskJson(r.current));
        // The stall to absorb is given even when no ring was found, since it then explains the
        // failure.
        QJsonObject advice{{QStringLiteral("found"), r.advice.found},
                           {QStringLiteral("stallToAbsorbMs"), r.stallToAbsorbUs / 1e3}};
        if (r.advice.found) {
            advice.insert(QStringLiteral("sampleNumber"), r.advice.sampleNumber);
            advice.insert(QStringLiteral("largerSampleNumber"), r.advice.largerSamples);
            advice.insert(QStringLiteral("memoryBytes"), static_cast<double>(r.advice.memoryBytes));
            const QJsonObject risk = RiskJson(r.advice.risk);
            // Merges the risk into the advice instead of nesting it. This is where the advice gets
            // its "bufferNumber"; a key already present would be overwritten.
            for (auto it = risk.begin(); it != risk.end(); ++it) {
                advice.insert(it.key(), it.value());
            }
        }
        json.insert(QStringLiteral("advice"), advice);
    }
    if (!r.replay.isEmpty()) {
        QJsonArray rows;
        for (const ReplayRow& row : r.replay) {
            // A row without loss carries null as its first loss. The times per loss can be
            // infinite, so they pass through NumberOrNull, while the verdict is the same text that
            // HoldText prints.
            rows.append(QJsonObject{
                {QStringLiteral("bufferNumber"), row.buffers},
                {QStringLiteral("absorbsMs"), row.absorbsMs},
                {QStringLiteral("modelSecondsToLoss"), NumberOrNull(row.modelSeconds)},
                {QStringLiteral("modelLosses"), row.modelLosses},
                {QStringLiteral("losses"), static_cast<double>(row.replay.losses)},
                {QStringLiteral("firstLossSeconds"),
                 row.replay.losses > 0 ? QJsonValue(row.replay.firstLossS) : QJsonValue()},
                {QStringLiteral("secondsPerLoss"), NumberOrNull(row.observedSeconds)},
                {QStringLiteral("secondsPerLossLow"), NumberOrNull(row.observedLowSeconds)},
                {QStringLiteral("secondsPerLossHigh"), NumberOrNull(row.observedHighSeconds)},
                {QStringLiteral("verdict"), row.verdict},
            });
        }
        json.insert(QStringLiteral("replay"),
                    QJsonObject{{QStringLiteral("seconds"), r.replaySpanS},
                                {QStringLiteral("rows"), rows}});
    }
    // The whole answer sits under the single key "hold", which a reader has to open first.
    return QJsonObject{{QStringLiteral("hold"), json}};
}

}  // namespace kestrova::runner
