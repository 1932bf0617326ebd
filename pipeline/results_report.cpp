/*
 * Builds the whole report in one string: a heading with one label-tab-value line per setting, then
 * a second heading with one caption-tab-value-tab-unit line per statistics row. The settings are
 * formatted here, while the statistics are copied as the texts the model holds, so no figure is
 * computed. If the statistics display last failed part way, the rows it did not reach appear with
 * their earlier texts.
 */
#include "results_report.h"

#include "app_settings.h"
#include "number_format.h"
#include "run_model.h"
#include "stat_rows.h"

#include <QLatin1String>

namespace kestrova {

namespace {

const QLatin1String kLineEnd("\r\n");

// The value goes in unescaped, so it must hold no tab or line break if the line is to keep its two
// columns.
void AppendLine(QString& text, const char* label, const QString& value) {
    text += QLatin1String(label);
    text += QLatin1Char('\t');
    text += value;
    text += kLineEnd;
}

}  // namespace

QString ResultsReportText(const AppSettings& s, const RunModel& model) {
    QString text;
    text.reserve(1200);
    text += QLatin1String("Disk Streaming Properties:");
    text += kLineEnd;
    AppendLine(text, "Driver:", s.Driver);
    AppendLine(text, "Device:", PlainNumberText(s.Device));
    AppendLine(text, "SamplingRate:", SignedNumberText(s.SamplingRate));
    AppendLine(text, "SampleNumber:", SignedNumberText(s.SampleNumber));
    // The label's spelling is what existing spreadsheets look up; keep it.
    AppendLine(text, "bBufferNumber:", SignedNumberText(s.BufferNumber));
    // Flags like this one appear as their stored number, the write options further down as words.
    AppendLine(text, "DisableDataAcquisition:", SignedNumberText(s.DisableDataAcquisition));
    AppendLine(text, "EnableDataConversion:", SignedNumberText(s.EnableDataConversion));
    AppendLine(text, "AddCPUOverhead:", SignedNumberText(s.AddCPUOverhead));
    AppendLine(text, "BufferOverhead:", SignedNumberText(s.BufferOverhead));
    // The one real shown in the user's locale, with a zero before the separator.
    AppendLine(text, "SampleOverhead:", PlainNumberText(s.SampleOverhead));
    AppendLine(text, "DisableBufferProcessing:", SignedNumberText(s.DisableBufferProcessing));
    AppendLine(text, "DisplayType:", SignedNumberText(s.DisplayType));
    AppendLine(text, "ShowResultAtRealTime:", SignedNumberText(s.ShowRealTimeResult));
    AppendLine(text, "DisableDataDisplay:", SignedNumberText(s.DisableDataDisplay));
    AppendLine(text, "OverlappedWrite:", TruthWord(s.OverlappedWrite));
    AppendLine(text, "NoWriteCache:", TruthWord(s.NoCache));
    AppendLine(text, "WriteThrough:", TruthWord(s.WriteThrough));
    AppendLine(text, "SequentialAccess:", TruthWord(s.SequentialWrite));
    AppendLine(text, "DisableDiskStream:", SignedNumberText(s.DisableDiskStream));

    text += QLatin1String("Disk Streaming Results:");
    text += kLineEnd;
    // The loop index serves both as the index into kStatRows and as the StatRow value, so the
    // table and the enum must keep the same order.
    for (int i = 0; i < kStatRowCount; ++i) {
        const StatRowInfo& row = kStatRows[static_cast<std::size_t>(i)];
        text += QLatin1String(row.caption);
        text += QLatin1Char('\t');
        text += model.ValueText(static_cast<StatRow>(i));
        text += QLatin1Char('\t');
        text += QLatin1String(row.unit);
        text += kLineEnd;
    }
    return text;
}

}  // namespace kestrova
