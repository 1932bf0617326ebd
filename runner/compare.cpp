/*
 * Reads saved runs from JSON and sets them side by side as rows of values and texts. ReadSavedRun
 * accepts only run documents of the current format version, and CompareRuns then looks up fixed
 * paths, where a missing value shows as a dash instead of failing. Each row is collected over the
 * runs in list order, then Finish marks whether it differs and works out the change from first to
 * last. Settings are kept only where they differ, the other rows in either case.
 */
#include "compare.h"

#include "json_report.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <vector>

namespace kestrova::runner {

namespace {

/// The value at a path of keys ("verdict", "largestGap", "gap_ms").
QJsonValue At(const QJsonObject& json, std::initializer_list<const char*> path) {
    QJsonValue value = json;
    for (const char* key : path) {
        // toObject() gives an empty object for any value that is not one, so a key missing part
        // way along the path ends as Undefined.
        value = value.toObject().value(QLatin1String(key));
    }
    return value;
}

// With decimals 3 the number 2.34567 reads "2.346"; a negative count leaves the number in
// QString's default format.
QString Shown(const QJsonValue& value, int decimals) {
    switch (value.type()) {
        case QJsonValue::Double:
            return decimals < 0 ? QString::number(value.toDouble())
                                : QString::number(value.toDouble(), 'f', decimals);
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("yes") : QStringLiteral("no");
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Null:
            return QStringLiteral("n/a");
        // A null was saved as having no value and reads "n/a"; a key the run lacks is Undefined
        // and lands here, as do arrays and objects.
        default:
            return QStringLiteral("-");
    }
}

/// A row of the values at `path` in every run, shown with `decimals` (-1: as they are).
CompareRow Row(const QList<SavedRun>& runs, const QString& group, const QString& name,
               const QString& unit, std::initializer_list<const char*> path, int decimals) {
    // The row starts as not differing and without a change; Finish must run once its values are
    // in.
    CompareRow row{group, name, unit, {}, {}, false, std::numeric_limits<double>::quiet_NaN()};
    for (const SavedRun& run : runs) {
        row.values.append(At(run.json, path));
        row.texts.append(Shown(row.values.last(), decimals));
    }
    return row;
}

// Needs at least one value in the row, because first() and last() may not be called on an empty
// list. CompareRuns ensures this by returning early when there are no runs.
void Finish(CompareRow& row) {
    // Rows are compared by their texts, so differences below the shown decimals do not count: at
    // three decimals 1.0001 and 1.0004 both read "1.000".
    row.differs = row.texts.count(row.texts.first()) != row.texts.size();
    const QJsonValue& first = row.values.first();
    const QJsonValue& last = row.values.last();
    // The change is relative to the size of the first value, so its sign tells rise from fall even
    // for negative numbers: -2 to -1 gives 0.5, 4 to 3 gives -0.25. Runs in between play no part,
    // and a first value of 0 or a value that is no number leaves NaN.
    if (first.isDouble() && last.isDouble() && first.toDouble() != 0.0) {
        row.change = (last.toDouble() - first.toDouble()) / std::fabs(first.toDouble());
    }
}

}  // namespace

// Letters count as spreadsheet columns do, with no zero digit, hence the n - 1 in both steps.
// Index 0 gives A and 25 gives Z; index 26 starts with n = 27, yields A, goes on with n = 1,
// yields A again and ends as AA.
QString RunLabel(qsizetype index) {
    QString label;
    for (qsizetype n = index + 1; n > 0; n = (n - 1) / 26) {
        label.prepend(QChar(u'A' + static_cast<char16_t>((n - 1) % 26)));
    }
    return label;
}

// Returns a null text on success and the message to show otherwise. The run is written only after
// the last check, so a refused file leaves it as it was.
QString ReadSavedRun(const QString& file, SavedRun& run) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return QStringLiteral("%1: cannot read it (%2)").arg(file, in.errorString());
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return QStringLiteral("%1: not a JSON document of kestrova-run --json").arg(file);
    }
    const QJsonObject json = document.object();
    const QJsonValue version = json.value(QStringLiteral("formatVersion"));
    if (version.isUndefined()) {
        return QStringLiteral(
                   "%1: no format version; runs saved before format version %2 cannot be "
                   "compared (measure again with this kestrova-run)")
            .arg(file)
            .arg(kJsonFormatVersion);
    }
    // The version must match exactly; a newer document is refused just as an older one is.
    if (!version.isDouble() || version.toDouble() != kJsonFormatVersion) {
        return QStringLiteral("%1: format version %2; this kestrova-run compares format version %3")
            .arg(file, Shown(version, -1))
            .arg(kJsonFormatVersion);
    }
    // A missing kind, or one that is not a string, reads as empty and is reported as "kindless".
    const QString kind = json.value(QStringLiteral("kind")).toString();
    if (kind != QLatin1String("run")) {
        return QStringLiteral(
                   "%1: a %2 document, not a run; only runs (kestrova-run --json) "
                   "are compared")
            .arg(file, kind.isEmpty() ? QStringLiteral("kindless") : kind);
    }
    run.file = file;
    run.json = json;
    return {};
}

Comparison CompareRuns(const QList<SavedRun>& runs) {
    Comparison comparison;
    comparison.runs = runs;
    if (runs.isEmpty()) {
        return comparison;
    }

    // Settings: every key any run has, in the order of the first run's document.
    QStringList keys = runs.first().json.value(QStringLiteral("settings")).toObject().keys();
    // Keys the first run lacks are added at the end, so a setting found only in a later run is
    // compared too.
    for (const SavedRun& run : runs) {
        for (const QString& key : run.json.value(QStringLiteral("settings")).toObject().keys()) {
            if (!keys.contains(key)) {
                keys.append(key);
            }
        }
    }
    for (const QString& key : keys) {
        // The path holds bare pointers, so the bytes must stay alive here until Row has read them.
        const QByteArray name = key.toUtf8();
        CompareRow row =
            Row(runs, QStringLiteral("settings"), key, {}, {"settings", name.constData()}, -1);
        Finish(row);
        if (row.differs) {
            comparison.settings.append(row);
        }
    }

    std::vector<CompareRow> rows;
    // The twelve figures as the window shows them.
    const QJsonArray figures = runs.first().json.value(QStringLiteral("figures")).toArray();
    for (qsizetype i = 0; i < figures.size(); ++i) {
        QString caption = figures[i].toObject().value(QStringLiteral("caption")).toString();
        if (caption.endsWith(QLatin1Char(':'))) {
            caption.chop(1);
        }
        CompareRow row{QStringLiteral("figures"),
                       caption,
                       figures[i].toObject().value(QStringLiteral("unit")).toString(),
                       {},
                       {},
                       false,
                       std::numeric_limits<double>::quiet_NaN()};
        for (const SavedRun& run : runs) {
            // Figures are matched by position, with caption and unit taken from the first run. For
            // a run with fewer figures, at() gives Undefined and the row shows a dash.
            const QJsonObject figure =
                run.json.value(QStringLiteral("figures")).toArray().at(i).toObject();
            row.values.append(figure.value(QStringLiteral("value")));
            // The saved text is taken as it stands instead of formatting the value again, so
            // figures differ here only if their saved texts do.
            row.texts.append(figure.contains(QStringLiteral("text"))
                                 ? figure.value(QStringLiteral("text")).toString()
                                 : QStringLiteral("-"));
        }
        rows.push_back(row);
    }
    // In both tables the first name is the key in the document and the second the one shown.
    // Together they give 3 x 5 = 15 rows.
    const std::pair<const char*, const char*> kHistograms[] = {
        {"bufferInterval", "Buffer interval"},
        {"totalTime", "Pass time"},
        {"diskWrite", "Disk write"},
    };
    const std::pair<const char*, const char*> kPercentiles[] = {
        {"p50", "p50"}, {"p90", "p90"}, {"p99", "p99"}, {"p99_9", "p99.9"}, {"max", "max"}};
    for (const auto& [key, caption] : kHistograms) {
        for (const auto& [p, pName] : kPercentiles) {
            rows.push_back(
                Row(runs, QStringLiteral("percentiles"),
                    QStringLiteral("%1 %2").arg(QLatin1String(caption), QLatin1String(pName)),
                    QStringLiteral("us"), {"histograms", key, p}, 1));
        }
    }
    const QString verdict = QStringLiteral("verdict");
    // Outcome and buffer count are read from the top level of the document, though they are
    // grouped with the verdict.
    rows.push_back(Row(runs, verdict, QStringLiteral("Outcome"), {}, {"outcome"}, -1));
    rows.push_back(Row(runs, verdict, QStringLiteral("Buffers"), {}, {"buffers"}, 0));
    rows.push_back(
        Row(runs, verdict, QStringLiteral("Sustained"), {}, {"verdict", "sustained"}, -1));
    rows.push_back(Row(runs, verdict, QStringLiteral("Headroom"), {}, {"verdict", "headroom"}, 3));
    rows.push_back(Row(runs, verdict, QStringLiteral("Worst slack"), QStringLiteral("ms"),
                       {"verdict", "worstSlack_ms"}, 3));
    rows.push_back(Row(runs, verdict, QStringLiteral("Buffer period"), QStringLiteral("ms"),
                       {"verdict", "bufferPeriod_ms"}, 3));
    // For a run that holds no object under "largestGap", the five rows of this group show dashes.
    const QString gap = QStringLiteral("largest gap");
    rows.push_back(Row(runs, gap, QStringLiteral("Largest gap"), QStringLiteral("ms"),
                       {"verdict", "largestGap", "gap_ms"}, 3));
    rows.push_back(Row(runs, gap, QStringLiteral("At"), QStringLiteral("s"),
                       {"verdict", "largestGap", "at_s"}, 2));
    rows.push_back(Row(runs, gap, QStringLiteral("In the pass"), QStringLiteral("ms"),
                       {"verdict", "largestGap", "inPass_ms"}, 3));
    rows.push_back(Row(runs, gap, QStringLiteral("Waiting for the user-interface thread"),
                       QStringLiteral("ms"), {"verdict", "largestGap", "waiting_ms"}, 3));
    rows.push_back(Row(runs, gap, QStringLiteral("The ring absorbs"), QStringLiteral("ms"),
                       {"verdict", "largestGap", "ringAbsorbs_ms"}, 1));
    // These rows are kept even when all runs agree; differs tells the reader which ones do not.
    for (CompareRow& row : rows) {
        Finish(row);
        comparison.rows.append(row);
    }
    return comparison;
}

}  // namespace kestrova::runner
