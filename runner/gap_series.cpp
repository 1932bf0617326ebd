/*
 * Works out how far a run's passes fall behind the device's schedule and how rings of other sizes
 * would have coped, and keeps such series in a text file. Intervals come from a PassRecord or from
 * LoadGapSeries; LatenessUs turns them into a running backlog, and ReplayRing walks both lists
 * side by side to count losses. The two steps need the same period and lists that match index for
 * index. Intervals, periods and backlogs are in microseconds, while spans and loss times are in
 * seconds.
 */
#include "gap_series.h"

#include "decimal_text.h"
#include "pass_record.h"
#include "stall_model.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace kestrova::runner {

namespace {

constexpr char kFirstLine[] = "# kestrova gap series 1";
// Fits what SaveGapSeries writes: the 'f' format gives plain decimals without an exponent.
constexpr DecimalRules kIntervalText{.sign = false, .exponent = false};

}  // namespace

double GapSeries::SpanSeconds() const {
    return std::accumulate(intervalsUs.begin(), intervalsUs.end(), 0.0) / 1e6;
}

double DevicePeriodUs(std::int32_t sampleNumber, std::int32_t samplingRate) {
    if (samplingRate <= 0) {
        return 0.0;
    }
    // At 44,100 samples a second one sample is 22,675.74 ns, which rounds to 22,676. A buffer of
    // 1,000 samples then lasts 22,676 us instead of 22,675.74.
    const double tickNs = std::nearbyint(1e9 / static_cast<double>(samplingRate));
    return static_cast<double>(sampleNumber) * tickNs / 1e3;
}

std::vector<double> IntervalsOf(const PassRecord& record) {
    return record.IntervalsInOrder();
}

QString SaveGapSeries(const GapSeries& series, const QString& fileName) {
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // write leaves an earlier file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
    }
    QTextStream out(&file);
    out << kFirstLine << '\n';
    out << "# periodUs " << QString::number(series.periodUs, 'f', 3) << '\n';
    out << "# sampleNumber " << series.sampleNumber << '\n';
    out << "# samplingRate " << series.samplingRate << '\n';
    out << "# bufferNumber " << series.bufferNumber << '\n';
    // A line break in the machine's name would put the rest of it on a line of its own, which
    // LoadGapSeries would take for an interval.
    out << "# machine " << QString(series.machine).replace(QLatin1Char('\n'), QLatin1Char(' '))
        << '\n';
    out << "# date " << series.date << '\n';
    out << "# outcome " << series.outcome << '\n';
    out << "# intervals between pass starts, microseconds, the start-up left out\n";
    for (const double interval : series.intervalsUs) {
        out << QString::number(interval, 'f', 3) << '\n';
    }
    // The stream holds text back in its own buffer; it has to reach the file before commit()
    // closes it.
    out.flush();
    if (out.status() != QTextStream::Ok || !file.commit()) {
        return QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
    }
    return {};
}

QString LoadGapSeries(const QString& fileName, GapSeries& series) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
    }
    // Filled in place of `series`, so the caller's series stays untouched unless the whole file is
    // accepted.
    GapSeries read;
    QTextStream in(&file);
    qint64 number = 0;
    // Reads `number` at the moment of the call, so the message names the line just read.
    const auto fault = [&](const QString& what) {
        return QStringLiteral("%1, line %2: %3").arg(fileName).arg(number).arg(what);
    };
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++number;
        if (number == 1) {
            if (line != QLatin1String(kFirstLine)) {
                return fault(QStringLiteral("not a gap series (the first line is not \"%1\")")
                                 .arg(QLatin1String(kFirstLine)));
            }
            continue;
        }
        // Keys not known here are passed over. That is also how the explanatory "# intervals
        // between pass starts" line gets through: its key is "intervals", which matches nothing.
        if (line.startsWith(QLatin1Char('#'))) {
            const QString body = line.mid(1).trimmed();
            const qsizetype space = body.indexOf(QLatin1Char(' '));
            const QString key = space < 0 ? body : body.left(space);
            const QString value = space < 0 ? QString() : body.mid(space + 1).trimmed();
            bool ok = true;
            if (key == QLatin1String("periodUs")) {
                // A text that is no decimal becomes 0.0, so one test refuses it together with a
                // period of zero.
                read.periodUs = ReadDecimal(value, kIntervalText).value_or(0.0);
                ok = read.periodUs > 0.0;
            } else if (key == QLatin1String("sampleNumber")) {
                read.sampleNumber = value.toInt(&ok);
            } else if (key == QLatin1String("samplingRate")) {
                read.samplingRate = value.toInt(&ok);
            } else if (key == QLatin1String("bufferNumber")) {
                read.bufferNumber = value.toInt(&ok);
            } else if (key == QLatin1String("machine")) {
                read.machine = value;
            } else if (key == QLatin1String("date")) {
                read.date = value;
            } else if (key == QLatin1String("outcome")) {
                read.outcome = value;
            }
            if (!ok) {
                return fault(QStringLiteral("\"%1\" is not a valid %2").arg(value, key));
            }
            continue;
        }
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const std::optional<double> interval = ReadDecimal(line.trimmed(), kIntervalText);
        if (!interval || *interval < 0.0) {
            return fault(QStringLiteral("\"%1\" is not an interval in microseconds").arg(line));
        }
        read.intervalsUs.push_back(*interval);
    }
    if (number == 0) {
        return QStringLiteral("%1: the file is empty").arg(fileName);
    }
    // Still 0.0 when the file had no such line. LatenessUs needs a period above zero, or no
    // interval would ever shorten the backlog.
    if (!(read.periodUs > 0.0)) {
        return QStringLiteral("%1: no \"# periodUs\" line gives the buffer period").arg(fileName);
    }
    if (read.intervalsUs.empty()) {
        return QStringLiteral("%1: no intervals").arg(fileName);
    }
    series = std::move(read);
    return {};
}

std::vector<double> LatenessUs(const std::vector<double>& intervalsUs, double periodUs) {
    std::vector<double> lateness;
    lateness.reserve(intervalsUs.size());
    double backlog = 0.0;
    for (const double interval : intervalsUs) {
        // With a period of 1,000 us, the intervals 1,000, 3,500, 400 and 900 give 0, 2,500, 1,900
        // and 1,800: one long interval keeps the following passes late until shorter ones have
        // made up for it.
        backlog = std::max(0.0, backlog + interval - periodUs);
        lateness.push_back(backlog);
    }
    return lateness;
}

ReplayOutcome ReplayRing(const std::vector<double>& intervalsUs,
                         const std::vector<double>& latenessUs, double periodUs,
                         std::int32_t buffers, std::size_t from) {
    // Three buffers at a period of 1,000 us absorb 2,000 us. With a single buffer this is 0, and
    // the stall floor alone decides what counts as a loss.
    const double absorbsUs = static_cast<double>(buffers - 1) * periodUs;
    ReplayOutcome outcome;
    // Bounds the walk by the shorter list. The look back at the pass before `from` relies on it
    // too, as it must stay inside latenessUs.
    const std::size_t end = std::min(intervalsUs.size(), latenessUs.size());
    double elapsedUs = 0.0;
    // One loss per stall, as the stall model counts them: a stall runs while the backlog
    // stays above the floor; a stall under way where the replay starts is not counted.
    bool counted = from > 0 && from <= end && latenessUs[from - 1] > kStallFloorUs;
    for (std::size_t i = from; i < end; ++i) {
        elapsedUs += intervalsUs[i];
        // Only a backlog back at the floor or below ends a stall. Falling under absorbsUs is not
        // enough: a stall that dips there and rises again is still the same loss.
        if (latenessUs[i] <= kStallFloorUs) {
            counted = false;
        } else if (latenessUs[i] > absorbsUs && !counted) {
            if (outcome.losses == 0) {
                outcome.firstLossS = elapsedUs / 1e6;
            }
            ++outcome.losses;
            counted = true;
        }
    }
    outcome.spanS = elapsedUs / 1e6;
    // Without a loss the whole span stands in for the time of the first one, so 0 losses must be
    // checked before reading it as a loss.
    if (outcome.losses == 0) {
        outcome.firstLossS = outcome.spanS;
    }
    return outcome;
}

}  // namespace kestrova::runner
