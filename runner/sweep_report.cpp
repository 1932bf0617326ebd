/*
 * Turns a sweep into a plain text table and into a JSON array. The table goes row by row across
 * the set-ups and picks each cell by its position, while the JSON goes set-up by set-up and pairs
 * each point with the search at the same index. Both only read the sweep and keep nothing between
 * calls.
 */
#include "sweep_report.h"

#include "search_report.h"
#include "text_report.h"

#include <QJsonObject>
#include <QTextStream>

namespace kestrova::runner {

QString SweepText(const SweepResult& sweep, const QList<std::int32_t>& sampleNumbers,
                  double headroomAsked) {
    QString text;
    QTextStream out(&text);
    out << "Highest sampling rate a trial sustained (samples/s), headroom "
        << FixedText(headroomAsked, 2) << " asked; " << sweep.machine << ", " << sweep.date << '\n';
    out << QStringLiteral("%1").arg(QStringLiteral("samples/buffer"), -16);
    for (const SweepLine& line : sweep.lines) {
        out << "  " << line.label;
    }
    out << '\n';
    for (qsizetype row = 0; row < sampleNumbers.size(); ++row) {
        out << QStringLiteral("%1").arg(sampleNumbers[row], -16);
        for (const SweepLine& line : sweep.lines) {
            QString cell = QStringLiteral("-");
            // Points are matched to rows by index, so they must follow the order of sampleNumbers.
            // A set-up with two points shows "-" from the third row on.
            if (row < line.points.size()) {
                const SweepPoint& p = line.points[row];
                // A rate of 0 or below reads "none". A rate of 50000 with headroom 1.5, bounded by
                // the device, reads "50000 (1.50, device)".
                cell = p.maxSamplingRate > 0
                           ? QStringLiteral("%1 (%2%3)")
                                 .arg(p.maxSamplingRate)
                                 .arg(p.headroom, 0, 'f', 2)
                                 .arg(p.boundedByDevice ? QStringLiteral(", device") : QString())
                           : QStringLiteral("none");
            }
            out << "  " << cell.rightJustified(line.label.size());
        }
        out << '\n';
    }
    out.flush();
    return text;
}

QJsonArray SweepJson(const SweepResult& sweep, double headroomAsked) {
    QJsonArray lines;
    for (qsizetype l = 0; l < sweep.lines.size(); ++l) {
        const SweepLine& line = sweep.lines[l];
        QJsonArray points;
        // Only indexes present in both lists are read: four points with three searches give three
        // objects. A set-up without searches still appears, with an empty array.
        const qsizetype count =
            l < sweep.searches.size() ? qMin(line.points.size(), sweep.searches[l].size()) : 0;
        for (qsizetype i = 0; i < count; ++i) {
            QJsonObject point = SearchJson(sweep.searches[l][i], headroomAsked);
            point.insert(QStringLiteral("sampleNumber"), line.points[i].sampleNumber);
            points.append(point);
        }
        lines.append(
            QJsonObject{{QStringLiteral("setup"), line.label}, {QStringLiteral("points"), points}});
    }
    return lines;
}

}  // namespace kestrova::runner
