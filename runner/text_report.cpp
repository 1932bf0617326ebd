#include "text_report.h"

#include "disk_writer_report.h"

#include <QTextStream>

#include <cmath>

namespace kestrova::runner {

namespace {

QString Percent(double share) {
    return FixedText(share * 100.0, 1) + QLatin1Char('%');
}

}  // namespace

QString FixedText(double value, int decimals) {
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QStringLiteral("n/a");
}

QString MeasurementText(const MeasurementResult& result) {
    QString text;
    QTextStream out(&text);
    out << result.report;
    out << '\n';
    if (result.buffers == 0) {
        out << "Verdict: not sustained, no buffer was handled (" << OutcomeText(result.outcome)
            << ")\n";
    } else if (std::isfinite(result.headroom)) {
        out << "Verdict: " << (result.Sustained() ? "sustained" : "not sustained") << ", headroom "
            << FixedText(result.headroom, 3) << " (p99 pass "
            << FixedText(result.passUs.p99 / 1e3, 3) << " ms of a "
            << FixedText(result.bufferPeriodS * 1e3, 3) << " ms buffer period)\n";
        out << "Worst slack: " << FixedText(result.worstSlackMs, 3) << " ms\n";
    } else {
        out << "Verdict: " << (result.Sustained() ? "ran" : "did not run")
            << " to its end; no buffer period (acquisition disabled), p99 pass "
            << FixedText(result.passUs.p99 / 1e3, 3) << " ms\n";
    }
    out << "Largest gap between two buffers: " << FixedText(result.gap.gapMs, 3) << " ms at "
        << FixedText(result.gap.atS, 2) << " s (in the pass " << FixedText(result.gap.passMs, 3)
        << " ms, waiting for the user-interface thread " << FixedText(result.gap.waitMs, 3)
        << " ms)";
    if (std::isfinite(result.ringAbsorbsMs)) {
        out << "; the ring absorbs " << FixedText(result.ringAbsorbsMs, 1) << " ms";
    }
    out << '\n';
    const StageShare& culprit = result.Culprit();
    out << "Largest share of the " << (std::isfinite(result.headroom) ? "period" : "pass") << ": "
        << culprit.stage << ", " << Percent(culprit.p50) << " at p50, " << Percent(culprit.p99)
        << " at p99\n";
    if (result.streamed) {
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
