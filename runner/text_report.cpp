/*
 * Writes one measurement as text: the ready-made report first, then the verdict and its reasons,
 * the timing findings, the stage shares, the cost and the outcome. Values that may be missing are
 * tested with isfinite, which decides whether a line appears and how it is worded. Fractional
 * numbers go through FixedText, so they keep a decimal point whatever the locale.
 */
#include "text_report.h"

#include "disk_writer_report.h"

#include <QTextStream>

#include <cmath>

namespace kestrova::runner {

namespace {

// Takes a fraction, not a percentage: 0.253 gives "25.3%".
QString Percent(double share) {
    return FixedText(share * 100.0, 1) + QLatin1Char('%');
}

}  // namespace

QString FixedText(double value, int decimals) {
    // Infinities give "n/a" as well as NaN.
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("n/a");
}

QString MeasurementText(const MeasurementResult& result) {
    QString text;
    QTextStream out(&text);
    out << result.report;
    out << '\n';
    out << "Verdict: " << VerdictText(result.verdict.kind) << '\n';
    for (const VerdictReason& reason : result.verdict.reasons) {
        out << "  " << (reason.met ? "met" : "not met") << ", " << reason.condition << ": "
            << reason.text << '\n';
    }
    if (std::isfinite(result.worstSlackMs)) {
        out << "Worst slack: " << FixedText(result.worstSlackMs, 3) << " ms\n";
    }
    if (std::isfinite(result.startUpMs)) {
        out << "Start-up: the first buffer came " << FixedText(result.startUpMs, 3)
            << " ms after Start (kept out of the interval percentiles)\n";
    }
    // A gap can be judged only against a known period and with at least two buffers. The three
    // branches cover a gap with no one late, a gap with a late party, and a gap with nothing to
    // compare against, which shows the pass and waiting times instead. None ends its line, because
    // the ring's part may still follow.
    if (std::isfinite(result.bufferPeriodS) && result.buffers > 1 &&
        result.WhoWasLate() == LateParty::Nobody) {
        out << "Largest gap between two buffers: " << FixedText(result.gap.gapMs, 3) << " ms at "
            << FixedText(result.gap.atS, 2) << " s, within the "
            << FixedText(result.bufferPeriodS * 1e3, 3) << " ms period: no one was late";
    } else if (std::isfinite(result.bufferPeriodS) && result.buffers > 1) {
        out << "Largest gap between two buffers: " << FixedText(result.GapLatenessMs(), 3)
            << " ms late (" << FixedText(result.gap.gapMs, 3) << " ms against the "
            << FixedText(result.bufferPeriodS * 1e3, 3) << " ms period) at "
            << FixedText(result.gap.atS, 2) << " s; late: " << LatePartyText(result.WhoWasLate())
            << ", " << result.LateText();
    } else {
        out << "Largest gap between two buffers: " << FixedText(result.gap.gapMs, 3) << " ms at "
            << FixedText(result.gap.atS, 2) << " s (in the pass " << FixedText(result.gap.passMs, 3)
            << " ms, waiting for the user-interface thread " << FixedText(result.gap.waitMs, 3)
            << " ms)";
    }
    if (std::isfinite(result.ringAbsorbsMs)) {
        out << "; the ring absorbs " << FixedText(result.ringAbsorbsMs, 1) << " ms";
    }
    out << '\n';
    if (const QString overrun = result.OverrunText(); !overrun.isEmpty()) {
        out << "Why the run ended: " << overrun << '\n';
    }
    const StageShare& culprit = result.Culprit();
    // The word follows the headroom: when it is finite the shares are named as parts of the
    // period, otherwise as parts of the pass.
    out << "Largest share of the " << (std::isfinite(result.headroom) ? "period" : "pass") << ": "
        << culprit.stage << ", " << Percent(culprit.p50) << " at p50, " << Percent(culprit.p99)
        << " at p99\n";
    if (result.streamed) {
        // The C locale keeps the disk writer's numbers in the same form as the rest of the text.
        for (const QString& line : DiskWriterLines(result.writer, QLocale::c())) {
            out << line << '\n';
        }
    }
    out << "Measuring cost: " << FixedText(result.costNsPerPass, 0) << " ns per pass, "
        << Percent(result.costFraction) << " of the pass time\n";
    out << "Outcome: " << OutcomeText(result.outcome) << ", " << result.buffers << " buffers in "
        << FixedText(result.elapsedS, 2) << " s\n";
    out.flush();
    return text;
}

}  // namespace kestrova::runner
