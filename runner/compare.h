#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <limits>

namespace kestrova::runner {

/// A run document the runner wrote (--json), read back to be compared.
struct SavedRun {
    QString file;
    QJsonObject json;
};

/// Reads a saved run for --compare. Refuses a file that cannot be read or is not a JSON
/// object, a document without a format version (written before the runner wrote one) or
/// of another version than this runner writes, and a document that is not of one run;
/// returns why in one line naming the file, or an empty text.
QString ReadSavedRun(const QString& file, SavedRun& run);

/// One row of a comparison: one value of every run, as a number or text and as shown.
struct CompareRow {
    QString group;  ///< "settings", "figures", "percentiles", "verdict", "largest gap"
    QString name;
    QString unit;
    QList<QJsonValue> values;  ///< one per run; undefined where the run has none
    QStringList texts;         ///< as the report shows them; "-" where the run has none
    bool differs = false;      ///< the shown texts are not all the same
    /// The last run's value against the first one's, relative (0.1: 10% more); NaN
    /// where they are not both numbers or the first is 0.
    double change = std::numeric_limits<double>::quiet_NaN();
};

/// Saved runs side by side: the settings that differ between them, then the twelve
/// figures, the percentiles of the buffer interval, the pass time and the disk write,
/// the verdicts and the largest gaps.
struct Comparison {
    QList<SavedRun> runs;
    QList<CompareRow> settings;  ///< only the settings that differ
    QList<CompareRow> rows;
};

Comparison CompareRuns(const QList<SavedRun>& runs);

/// "A", "B", ... "Z", "AA": how the reports name the run at `index`.
QString RunLabel(qsizetype index);

}  // namespace kestrova::runner
