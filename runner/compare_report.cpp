/*
 * Turns a finished Comparison into a text report, a JSON object and two line plots. It does not
 * judge the differences itself: `differs`, `change` and the shown texts are taken as the rows
 * carry them. The text and the JSON are built from those rows, while the plots go back to each
 * run's own document for its histograms. Position is the link throughout: index i means the same
 * run in the list of runs, in a row's values and texts, and in the letter RunLabel gives it.
 */
#include "compare_report.h"

#include "json_report.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace kestrova::runner {

namespace {

// A missing key reads as an undefined value, which toString() turns into an empty text and toInt()
// into 0. A document that lacks a field therefore still gets its line, with a gap or "0 cores" in
// that place.
QString RunLine(const SavedRun& run) {
    const QJsonObject system = run.json.value(QStringLiteral("system")).toObject();
    return QStringLiteral("%1: %2 %3, %4, %5 cores, %6")
        .arg(run.file, run.json.value(QStringLiteral("tool")).toString(),
             run.json.value(QStringLiteral("toolVersion")).toString(),
             system.value(QStringLiteral("cpuModel")).toString())
        .arg(system.value(QStringLiteral("cores")).toInt())
        .arg(system.value(QStringLiteral("date")).toString());
}

// CompareText both measures and prints names through this function, so the name column is as wide
// as what is really shown, unit and brackets included.
QString RowName(const CompareRow& row) {
    return row.unit.isEmpty() ? row.name : QStringLiteral("%1 (%2)").arg(row.name, row.unit);
}

// Goes by the shown texts, so raw values that differ only below the shown precision get no mark. A
// change of 0.1 gives "* +10.0%" and -0.05 gives "* -5.0%", where the minus comes with the number
// itself; a change of NaN leaves the bare "*".
QString Mark(const CompareRow& row) {
    if (!row.differs) {
        return {};
    }
    if (std::isfinite(row.change)) {
        return QStringLiteral("* %1%2%")
            .arg(row.change >= 0 ? QStringLiteral("+") : QString())
            .arg(row.change * 100.0, 0, 'f', 1);
    }
    return QStringLiteral("*");
}

}  // namespace

QString CompareText(const Comparison& comparison) {
    QString text;
    QTextStream out(&text);
    const qsizetype count = comparison.runs.size();
    out << "Comparing " << count << " saved runs\n";
    for (qsizetype i = 0; i < count; ++i) {
        out << "  " << RunLabel(i) << "  " << RunLine(comparison.runs[i]) << '\n';
    }

    // Column widths: the names, then each run's values.
    QList<CompareRow> all = comparison.settings;
    // Settings and rows are measured together, so the columns line up from one section to the
    // next.
    all.append(comparison.rows);
    qsizetype nameWidth = 0;
    // Each run's column starts at ten characters and only grows from there.
    QList<qsizetype> widths(count, 10);
    for (const CompareRow& row : all) {
        nameWidth = std::max(nameWidth, RowName(row).size());
        for (qsizetype i = 0; i < count; ++i) {
            // Relies on each row holding one text per run; a shorter list would be read past its
            // end.
            widths[i] = std::max(widths[i], row.texts[i].size());
        }
    }
    // Prints heading lines as well as rows: a heading passes the run letters as cells with an
    // empty name and no mark, which puts each letter above its column. The widths are captured by
    // reference and must be final before the first call.
    const auto line = [&](const QString& name, const QStringList& cells, const QString& mark) {
        QString l = QStringLiteral("  ") + name.leftJustified(nameWidth);
        for (qsizetype i = 0; i < count; ++i) {
            l += QStringLiteral("  ") + cells[i].rightJustified(widths[i]);
        }
        if (!mark.isEmpty()) {
            l += QStringLiteral("  ") + mark;
        }
        out << l << '\n';
    };
    QStringList labels;
    for (qsizetype i = 0; i < count; ++i) {
        labels.append(RunLabel(i));
    }

    if (comparison.settings.isEmpty()) {
        out << "Settings: the same in every run\n";
    } else {
        out << "Settings that differ\n";
        line(QString(), labels, QString());
        for (const CompareRow& row : comparison.settings) {
            // The list holds only settings that differ, so the star is fixed and Mark is not
            // asked.
            line(RowName(row), row.texts, QStringLiteral("*"));
        }
    }
    // The first text of each pair must equal CompareRow::group exactly, and the order here is the
    // order of the sections. Rows of a group that is not listed are neither printed nor counted as
    // differing, so a new group needs an entry here.
    const std::pair<const char*, const char*> kGroups[] = {
        {"figures", "Figures"},
        {"percentiles", "Percentiles of the runner's per-pass record"},
        {"verdict", "Verdict"},
        {"largest gap", "Largest gap between two buffers"},
    };
    int differing = 0;
    for (const auto& [group, heading] : kGroups) {
        out << QLatin1String(heading) << '\n';
        line(QString(), labels, QString());
        for (const CompareRow& row : comparison.rows) {
            if (row.group == QLatin1String(group)) {
                line(RowName(row), row.texts, Mark(row));
                differing += row.differs ? 1 : 0;
            }
        }
    }
    // The percentage beside a star compares only the last run with the first: with three runs the
    // line says "C against A", and B can cause a star but never changes the percentage. Settings
    // are not part of either count.
    out << differing << " of " << comparison.rows.size() << " rows differ (marked *, with "
        << RunLabel(count - 1) << " against A)\n";
    out.flush();
    return text;
}

QJsonObject CompareJson(const Comparison& comparison) {
    QJsonArray runs;
    for (qsizetype i = 0; i < comparison.runs.size(); ++i) {
        const QJsonObject& json = comparison.runs[i].json;
        const QJsonObject system = json.value(QStringLiteral("system")).toObject();
        // Inserting an undefined value into a QJsonObject leaves the key out, so a field the saved
        // document lacks is absent here too.
        runs.append(QJsonObject{
            {QStringLiteral("label"), RunLabel(i)},
            {QStringLiteral("file"), comparison.runs[i].file},
            {QStringLiteral("toolVersion"), json.value(QStringLiteral("toolVersion"))},
            {QStringLiteral("cpuModel"), system.value(QStringLiteral("cpuModel"))},
            {QStringLiteral("cores"), system.value(QStringLiteral("cores"))},
            {QStringLiteral("date"), system.value(QStringLiteral("date"))},
        });
    }
    const auto rowsJson = [](const QList<CompareRow>& rows) {
        QJsonArray array;
        for (const CompareRow& row : rows) {
            QJsonArray values;
            for (const QJsonValue& value : row.values) {
                // A run without the value keeps its place as null, so that entry i of the array
                // still belongs to run i.
                values.append(value.isUndefined() ? QJsonValue(QJsonValue::Null) : value);
            }
            // The change may be NaN, which JSON cannot express, hence NumberOrNull.
            array.append(QJsonObject{
                {QStringLiteral("group"), row.group},
                {QStringLiteral("name"), row.name},
                {QStringLiteral("unit"), row.unit},
                {QStringLiteral("values"), values},
                {QStringLiteral("texts"), QJsonArray::fromStringList(row.texts)},
                {QStringLiteral("differs"), row.differs},
                {QStringLiteral("change"), NumberOrNull(row.change)},
            });
        }
        return array;
    };
    return QJsonObject{
        {QStringLiteral("runs"), runs},
        {QStringLiteral("settingsThatDiffer"), rowsJson(comparison.settings)},
        {QStringLiteral("rows"), rowsJson(comparison.rows)},
    };
}

QList<LinePlot> CompareLinePlots(const Comparison& comparison) {
    // The first text is the key under "histograms" in the saved document, the second the wording
    // for titles.
    const std::pair<const char*, const char*> kPlots[] = {
        {"bufferInterval", "Buffer interval"},
        {"totalTime", "Pass time"},
    };
    QList<LinePlot> plots;
    for (const auto& [key, caption] : kPlots) {
        LinePlot plot;
        plot.title = QStringLiteral("%1 distribution").arg(QLatin1String(caption));
        plot.xTitle = QStringLiteral("One pass in N is slower (log scale)");
        plot.yTitle = QStringLiteral("%1, microseconds (log scale)").arg(QLatin1String(caption));
        plot.legendTitle = QStringLiteral("Run");
        plot.widestPointLabel = QStringLiteral("p99.9");
        // Both scales are logarithmic, so the ranges for an empty plot have to start above zero.
        plot.emptyXMin = 1.0;
        plot.emptyXMax = 1000.0;
        plot.emptyYMin = 10.0;
        plot.emptyYMax = 1e5;
        for (qsizetype i = 0; i < comparison.runs.size(); ++i) {
            const QJsonObject histogram = comparison.runs[i]
                                              .json.value(QStringLiteral("histograms"))
                                              .toObject()
                                              .value(QLatin1String(key))
                                              .toObject();
            const double passes = histogram.value(QStringLiteral("recordedPasses")).toDouble();
            LinePlot::Series series{QStringLiteral("%1  %2").arg(
                                        RunLabel(i), QFileInfo(comparison.runs[i].file).fileName()),
                                    {}};
            // Each position is the N of "one pass in N is slower": p90 leaves a tenth of the
            // passes above it, so it stands at 10. The maximum stands at the number of recorded
            // passes, 36,000 for example, but a run of 400 passes has it at 1,000, so that it
            // never falls left of p99.9 and the line does not turn back.
            const std::tuple<const char*, double, const char*> kPoints[] = {
                {"p50", 2.0, "p50"},
                {"p90", 10.0, "p90"},
                {"p99", 100.0, "p99"},
                {"p99_9", 1000.0, "p99.9"},
                {"max", std::max(passes, 1000.0), "max"},
            };
            for (const auto& [p, at, name] : kPoints) {
                // The percentile names stand beside the first run's points only.
                series.points.append({at, histogram.value(QLatin1String(p)).toDouble(),
                                      i == 0 ? QLatin1String(name) : QString()});
            }
            plot.lines.append(series);
        }
        plot.notes = {QStringLiteral("p50 at 2, p99 at 100, p99.9 at 1,000;"),
                      QStringLiteral("max at all the passes recorded")};
        plot.corner = QStringLiteral("kestrova-run --compare");
        plots.append(plot);
    }
    return plots;
}

QString SaveComparePlot(const Comparison& comparison, const QString& fileName) {
    // One font serves both the layout and the writing, so that the room laid out for the texts
    // fits the texts drawn.
    const QFont font = PlotFont();
    QList<SweepPlotLayout> layouts;
    for (const LinePlot& plot : CompareLinePlots(comparison)) {
        layouts.append(LayOutLinePlot(plot, kComparePlotSize, font));
    }
    return SavePlots(layouts, font, fileName);
}

}  // namespace kestrova::runner
