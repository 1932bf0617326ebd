/*
 * Turns the figures of a finished run into a verdict on the disk and into report text. JudgeDisk
 * tests the figures in a fixed order and returns the first verdict that applies. DiskWriterLines
 * asks it first and, when there is a verdict, formats the figures around it; DiskWriteTimeToolTip
 * puts a heading before those same lines. The functions keep no state, and the locale passed in
 * shapes the numbers only, not the words.
 */
#include "disk_writer_report.h"

#include <algorithm>

namespace kestrova {

namespace {

// Takes nanoseconds: 1234567 becomes "1.235 ms" in the C locale.
QString Ms(const QLocale& locale, double nanos) {
    return locale.toString(nanos / 1e6, 'f', 3) + QStringLiteral(" ms");
}

// kB of 1000 bytes, as the run's own data figures count; below that, bytes.
QString Kb(const QLocale& locale, double bytes) {
    return bytes < 1e3 ? locale.toString(bytes, 'f', 0) + QStringLiteral(" bytes")
                       : locale.toString(bytes / 1e3, 'f', 1) + QStringLiteral(" kB");
}

QString Percent(const QLocale& locale, double share) {
    return locale.toString(share * 100.0, 'f', 1) + QLatin1Char('%');
}

QString Times(const QLocale& locale, std::int64_t count) {
    return count == 1 ? QStringLiteral("once") : locale.toString(count) + QStringLiteral(" times");
}

// A file open time of zero counts as not busy, which avoids a division by zero.
double BusyShare(const WriterFigures& figures) {
    return figures.openNs > 0
               ? static_cast<double>(figures.busyNs) / static_cast<double>(figures.openNs)
               : 0.0;
}

double QueueShare(const WriterFigures& figures) {
    return figures.queueBytes > 0
               ? static_cast<double>(figures.highWater) / static_cast<double>(figures.queueBytes)
               : 0.0;
}

}  // namespace

// The order of the tests matters: a queue that filled also has a high mark as a rule, and the wait
// is the stronger reason to report.
DiskJudgement JudgeDisk(const WriterFigures& figures, const QLocale& locale) {
    if (!figures.overlapped) {
        return {DiskKeptUp::NotJudged,
                QStringLiteral("the writes were synchronous: Disk write time is the disk's own "
                               "time per buffer")};
    }
    // Both counts must be zero: a recorded wait on a full queue is judged even when no write was
    // counted.
    if (figures.writes == 0 && figures.fullWaits == 0) {
        return {DiskKeptUp::NotJudged, QStringLiteral("no write went through the writer thread")};
    }
    if (figures.fullWaits > 0) {
        return {DiskKeptUp::No, QStringLiteral("the queue filled %1: passes waited for the disk")
                                    .arg(Times(locale, figures.fullWaits))};
    }
    // Doubling the mark avoids halving an odd size in whole numbers. With a queue of 1000 bytes, a
    // mark of 500 passes and 501 does not.
    if (2 * figures.highWater > figures.queueBytes) {
        return {DiskKeptUp::No,
                QStringLiteral("the queue reached %1 of its size: a stall as long again would "
                               "have filled it")
                    .arg(Percent(locale, QueueShare(figures)))};
    }
    const double busy = BusyShare(figures);
    // The limit itself already fails: a share of exactly 0.9 gives No.
    if (busy >= kDiskBusyLimit) {
        return {DiskKeptUp::No,
                QStringLiteral("the writer thread was busy writing %1 of the time: the disk "
                               "falls behind on a longer run")
                    .arg(Percent(locale, busy))};
    }
    return {DiskKeptUp::Yes,
            QStringLiteral("the queue never filled and stayed at or below half its size, and "
                           "the writer thread was busy below %1 of the time")
                .arg(locale.toString(kDiskBusyLimit * 100.0, 'f', 0) + QLatin1Char('%'))};
}

QStringList DiskWriterLines(const WriterFigures& figures, const QLocale& locale) {
    const DiskJudgement judgement = JudgeDisk(figures, locale);
    // Without a verdict there are no writer figures to show, so the reason becomes the only line.
    if (judgement.keptUp == DiskKeptUp::NotJudged) {
        return {QStringLiteral("Disk's own write time: not measured, %1").arg(judgement.reason)};
    }
    QStringList lines;
    // A run with full waits but no counted write gets this far, so the average needs its own guard
    // against zero writes.
    const double average = figures.writes > 0 ? static_cast<double>(figures.bytes) /
                                                    static_cast<double>(figures.writes)
                                              : 0.0;
    // All values go into one arg call, which fills the places in a single pass, so a percent sign
    // inside an inserted value is not taken for a place marker.
    lines.append(
        QStringLiteral("Disk's own write time (writer thread): p50 %1, p99 %2, max %3 over %4 "
                       "of %5 on average; busy %6 of the %7 s the file was open")
            .arg(Ms(locale, figures.p50Ns), Ms(locale, figures.p99Ns),
                 Ms(locale, static_cast<double>(figures.maxNs)),
                 locale.toString(figures.writes) +
                     (figures.writes == 1 ? QStringLiteral(" write") : QStringLiteral(" writes")),
                 Kb(locale, average), Percent(locale, BusyShare(figures)),
                 locale.toString(static_cast<double>(figures.openNs) / 1e9, 'f', 2)));
    QString queue = QStringLiteral("Writer queue: high-water mark %1 of %2 (%3), %4")
                        .arg(Kb(locale, static_cast<double>(figures.highWater)),
                             Kb(locale, static_cast<double>(figures.queueBytes)),
                             Percent(locale, QueueShare(figures)),
                             figures.fullWaits == 0
                                 ? QStringLiteral("never full")
                                 : QStringLiteral("full ") + Times(locale, figures.fullWaits));
    // The clause about blocks that bypassed the queue appears only when there were some, since
    // they are missing from the queue's mark.
    if (figures.passedBy > 0) {
        queue += QStringLiteral("; %1 large blocks went to the page cache at the call instead")
                     .arg(locale.toString(figures.passedBy));
    }
    lines.append(queue);
    lines.append(
        QStringLiteral("Disk kept up: %1, %2")
            .arg(judgement.keptUp == DiskKeptUp::Yes ? QStringLiteral("yes") : QStringLiteral("no"),
                 judgement.reason));
    return lines;
}

// The heading depends on the write mode because the same figure times a hand-over to the queue in
// one mode and the write itself in the other. After a synchronous run the line below it says that
// the disk's own time was not measured.
QString DiskWriteTimeToolTip(const WriterFigures& figures, const QLocale& locale) {
    const QString what =
        figures.overlapped
            ? QStringLiteral(
                  "Disk write time is the time a pass took to hand its buffer to the "
                  "writer thread's queue. The disk itself, in the last run:")
            : QStringLiteral("Disk write time is the time a pass took to write its buffer.");
    return (QStringList{what} + DiskWriterLines(figures, locale)).join(QLatin1Char('\n'));
}

}  // namespace kestrova
