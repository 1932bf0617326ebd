/*
 * Builds the JSON objects that describe a measurement, the settings it ran with and the machine it
 * ran on. MeasurementJson carries the weight: it copies the finished result field by field, asks
 * its methods for the derived parts (the late party, the culprit, the overrun text) and leaves the
 * disk's side to DiskWriterJson. Nothing is judged anew here except the disk, through JudgeDisk,
 * so the result must be complete before it comes in. Figures that may lack a value go through
 * NumberOrNull, and whole blocks that do not apply become null or are left out. StampDocument then
 * adds the common keys to whatever document the caller has put together.
 */
#include "json_report.h"

#include "disk_writer_report.h"
#include "program_options.h"
#include "setting_keys.h"
#include "stat_rows.h"

#include <QJsonArray>

#include <cmath>

namespace kestrova::runner {

namespace {

// Microseconds to the nanosecond: the record holds single-precision values, whose
// further digits are noise.
double Us(double value) {
    // Scales to nanoseconds, rounds to a whole one and scales back: 12.34567 becomes 12345.67,
    // then 12346, then 12.346.
    return std::round(value * 1e3) / 1e3;
}

// Puts two counts side by side: the application's own histogram count, passed in, and the number
// of recorded values the percentiles rest on. They come from different counters, so neither may
// stand in for the other.
QJsonObject PercentilesJson(const Percentiles& p, std::int64_t histogramCount) {
    // The casts matter: std::int64_t is long on 64-bit Linux while qint64 is long long, and a
    // plain long would leave the choice among QJsonValue's number constructors ambiguous.
    return QJsonObject{
        {QStringLiteral("count"), static_cast<qint64>(histogramCount)},
        {QStringLiteral("recordedPasses"), static_cast<qint64>(p.count)},
        {QStringLiteral("unit"), QStringLiteral("us")},
        {QStringLiteral("p50"), Us(p.p50)},
        {QStringLiteral("p90"), Us(p.p90)},
        {QStringLiteral("p99"), Us(p.p99)},
        {QStringLiteral("p99_9"), Us(p.p999)},
        {QStringLiteral("max"), Us(p.max)},
    };
}

}  // namespace

// Writes into the caller's object. QJsonObject::insert replaces the value of a key already there,
// so a document must not use these names for content of its own. The exit status has to be settled
// before the call.
void StampDocument(QJsonObject& json, const QString& kind, const QStringList& arguments,
                   int exitStatus) {
    json.insert(QStringLiteral("formatVersion"), kJsonFormatVersion);
    json.insert(QStringLiteral("kind"), kind);
    json.insert(QStringLiteral("tool"), QStringLiteral("kestrova-run"));
    json.insert(QStringLiteral("toolVersion"), ProgramVersion());
    // The arguments come without the program's name, so it is put in front; a reader finds the
    // first argument at index 1.
    json.insert(
        QStringLiteral("commandLine"),
        QJsonArray::fromStringList(QStringList{QStringLiteral("kestrova-run")} + arguments));
    json.insert(QStringLiteral("exitStatus"), exitStatus);
}

// Infinity becomes null as well as NaN, since isfinite refuses both. JSON has no way to write
// either as a number.
QJsonValue NumberOrNull(double value) {
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

// Walks the settings table instead of naming fields, so a setting gets into the document by having
// its row in SettingKeys. The key's text is the JSON name.
QJsonObject SettingsJson(const AppSettings& settings) {
    QJsonObject json;
    for (const SettingKey& key : SettingKeys()) {
        const QString name = QLatin1String(key.key);
        // Each row holds a variant of pointers to members. The generic lambda is compiled for each
        // alternative, so the branches below are chosen by the field's type at compile time.
        std::visit(
            [&](auto field) {
                // value is a const reference, so its type has to be decayed before the
                // comparisons; without that neither is_same_v test would match.
                const auto& value = settings.*field;
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, QString>) {
                    json.insert(name, value);
                } else if constexpr (std::is_same_v<T, bool>) {
                    // Has to stand before the numeric branch, as a bool would convert to double
                    // without complaint and come out as 1 or 0 instead of true or false.
                    json.insert(name, value);
                } else {
                    // One cast serves the remaining numeric types. A double holds whole numbers
                    // exactly up to 2^53.
                    json.insert(name, static_cast<double>(value));
                }
            },
            key.field);
    }
    return json;
}

namespace {

// The disk's own side of a run that streamed to disk; null for one that did not.
QJsonValue DiskWriterJson(const MeasurementResult& result) {
    // Null tells a reader that no disk stream took part, which a block of zeros would not.
    if (!result.streamed) {
        return QJsonValue(QJsonValue::Null);
    }
    const WriterFigures& w = result.writer;
    const DiskJudgement judgement = JudgeDisk(w);
    // Three states in one key: true, false, and null when JudgeDisk gave no judgement. A reader
    // must not take null for false; keptUpReason carries the words beside it.
    const QJsonValue keptUp = judgement.keptUp == DiskKeptUp::NotJudged
                                  ? QJsonValue(QJsonValue::Null)
                                  : QJsonValue(judgement.keptUp == DiskKeptUp::Yes);
    // Write times are given for an overlapped writer only and are null otherwise. busyShare is
    // busy time over open time: 2 s busy in 10 s open gives 0.2. With no open time the division is
    // skipped and NaN goes in its place, which turns into null. Times are held in nanoseconds,
    // hence 1e3 for microseconds and 1e9 for seconds.
    return QJsonObject{
        {QStringLiteral("overlapped"), w.overlapped},
        {QStringLiteral("writes"), static_cast<qint64>(w.writes)},
        {QStringLiteral("bytes"), static_cast<qint64>(w.bytes)},
        {QStringLiteral("writeTime"),
         w.overlapped ? QJsonValue(QJsonObject{
                            {QStringLiteral("unit"), QStringLiteral("us")},
                            {QStringLiteral("p50"), Us(w.p50Ns / 1e3)},
                            {QStringLiteral("p99"), Us(w.p99Ns / 1e3)},
                            {QStringLiteral("max"), Us(static_cast<double>(w.maxNs) / 1e3)}})
                      : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("busyShare"),
         NumberOrNull(w.openNs > 0 ? static_cast<double>(w.busyNs) / static_cast<double>(w.openNs)
                                   : std::nan(""))},
        {QStringLiteral("open_s"), static_cast<double>(w.openNs) / 1e9},
        {QStringLiteral("queue"),
         QJsonObject{{QStringLiteral("size_bytes"), static_cast<qint64>(w.queueBytes)},
                     {QStringLiteral("highWater_bytes"), static_cast<qint64>(w.highWater)},
                     {QStringLiteral("fullWaits"), static_cast<qint64>(w.fullWaits)}}},
        {QStringLiteral("passedBy"), static_cast<qint64>(w.passedBy)},
        {QStringLiteral("keptUp"), keptUp},
        {QStringLiteral("keptUpReason"), judgement.reason},
    };
}

}  // namespace

QJsonObject MeasurementJson(const MeasurementResult& result) {
    // The figures keep the order of kStatRows. The same index reads the caption, the number and
    // the shown text, so the three arrays must stay in step.
    QJsonArray figures;
    for (std::size_t row = 0; row < kStatRows.size(); ++row) {
        figures.append(QJsonObject{
            {QStringLiteral("caption"), QLatin1String(kStatRows[row].caption)},
            {QStringLiteral("value"), NumberOrNull(result.figures[row])},
            {QStringLiteral("text"), result.figureTexts[row]},
            {QStringLiteral("unit"), QLatin1String(kStatRows[row].unit)},
        });
    }
    QJsonArray shares;
    for (const StageShare& share : result.shares) {
        shares.append(QJsonObject{{QStringLiteral("stage"), share.stage},
                                  {QStringLiteral("p50"), share.p50},
                                  {QStringLiteral("p99"), share.p99}});
    }
    // A reference into result.shares, not a copy; its shares are fractions of the budget Collect
    // used, not percentages.
    const StageShare& culprit = result.Culprit();
    // A tie counts for the stages: 5 ms in the pass against 5 ms waiting gives "stages".
    const QString filledBy = result.gap.passMs >= result.gap.waitMs
                                 ? QStringLiteral("stages")
                                 : QStringLiteral("user-interface thread wait");
    // The order is the one JudgeVerdict appended them in, and the list is shorter when no device
    // paced the run.
    QJsonArray reasons;
    for (const VerdictReason& reason : result.verdict.reasons) {
        reasons.append(QJsonObject{{QStringLiteral("condition"), reason.condition},
                                   {QStringLiteral("met"), reason.met},
                                   {QStringLiteral("text"), reason.text}});
    }
    // Lateness is the gap less the period, so without a period there is none to give and the key
    // holds null.
    const bool hasPeriod = std::isfinite(result.bufferPeriodS);
    // The unit is in the key where there is one (_ms, _s); lateness kept in seconds is multiplied
    // by 1e3 on the way. devicePace is null when the driver told no pace, which is different from
    // onPace being false.
    QJsonObject verdict{
        {QStringLiteral("sustained"), result.Sustained()},
        {QStringLiteral("verdict"), VerdictText(result.verdict.kind)},
        {QStringLiteral("reasons"), reasons},
        {QStringLiteral("headroomAsked"), result.headroomAsked},
        {QStringLiteral("devicePace"),
         result.paceKnown
             ? QJsonValue(QJsonObject{
                   {QStringLiteral("onPace"), result.DeviceOnPace()},
                   {QStringLiteral("fills"), static_cast<qint64>(result.pace.fills)},
                   {QStringLiteral("largestFillLateness_ms"), result.pace.largestLatenessS * 1e3},
                   {QStringLiteral("at_s"), result.pace.largestLatenessAtS}})
             : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("bufferPeriod_ms"), NumberOrNull(result.bufferPeriodS * 1e3)},
        {QStringLiteral("headroom"), NumberOrNull(result.headroom)},
        {QStringLiteral("worstSlack_ms"), NumberOrNull(result.worstSlackMs)},
        {QStringLiteral("largestGap"),
         QJsonObject{
             {QStringLiteral("gap_ms"), result.gap.gapMs},
             {QStringLiteral("at_s"), result.gap.atS},
             {QStringLiteral("inPass_ms"), result.gap.passMs},
             {QStringLiteral("waiting_ms"), result.gap.waitMs},
             {QStringLiteral("filledBy"), filledBy},
             {QStringLiteral("lateness_ms"),
              NumberOrNull(hasPeriod ? result.GapLatenessMs() : std::nan(""))},
             {QStringLiteral("late"), LatePartyText(result.WhoWasLate())},
             {QStringLiteral("lateText"), result.LateText()},
             {QStringLiteral("fillLate_ms"), NumberOrNull(result.gap.fillLateMs)},
             {QStringLiteral("earlierFillLate_ms"), NumberOrNull(result.gap.earlierFillLateMs)},
             {QStringLiteral("earlierDiskWrite_ms"), result.gap.earlierDiskMs},
             {QStringLiteral("ringAbsorbs_ms"), NumberOrNull(result.ringAbsorbsMs)}}},
        {QStringLiteral("culprit"), QJsonObject{{QStringLiteral("stage"), culprit.stage},
                                                {QStringLiteral("shareP50"), culprit.p50},
                                                {QStringLiteral("shareP99"), culprit.p99}}},
        {QStringLiteral("stageShares"), shares},
    };
    // This key exists for an overrun only. A reader has to test for its presence, unlike the keys
    // above, which are there with a null.
    if (result.outcome == Outcome::Overrun) {
        verdict.insert(
            QStringLiteral("overrun"),
            QJsonObject{
                {QStringLiteral("rule"), QStringLiteral("running average")},
                {QStringLiteral("slowPasses"), static_cast<qint64>(result.slow.count)},
                {QStringLiteral("slowestPass_ms"), result.slow.slowestMs},
                {QStringLiteral("slowestAtBuffer"), static_cast<qint64>(result.slow.slowestBuffer)},
                {QStringLiteral("backlog_ms"), result.slow.largestBacklogMs},
                {QStringLiteral("ringWouldHaveAbsorbed"), result.OverrunRingWouldAbsorb()},
                {QStringLiteral("text"), result.OverrunText()}});
    }
    // The histogram counts are picked by fixed index (0 interval, 1 disk write, 2 total time),
    // while Collect fills them in the order of HistogramKind. Reordering that enum would put
    // counts under the wrong names.
    return QJsonObject{
        {QStringLiteral("outcome"), OutcomeText(result.outcome)},
        {QStringLiteral("reason"), result.reason},
        {QStringLiteral("buffers"), static_cast<qint64>(result.buffers)},
        {QStringLiteral("elapsed_s"), result.elapsedS},
        {QStringLiteral("figures"), figures},
        {QStringLiteral("startUpInterval_ms"), NumberOrNull(result.startUpMs)},
        {QStringLiteral("histograms"),
         QJsonObject{
             {QStringLiteral("bufferInterval"),
              PercentilesJson(result.intervalUs, result.histogramCounts[0])},
             {QStringLiteral("diskWrite"),
              PercentilesJson(result.diskUs, result.histogramCounts[1])},
             {QStringLiteral("totalTime"),
              PercentilesJson(result.passUs, result.histogramCounts[2])},
         }},
        {QStringLiteral("verdict"), verdict},
        {QStringLiteral("diskWriter"), DiskWriterJson(result)},
        {QStringLiteral("measuringCost"),
         QJsonObject{{QStringLiteral("perPass_ns"), result.costNsPerPass},
                     {QStringLiteral("shareOfPassTime"), result.costFraction}}},
    };
}

// Values are copied as they stand: an empty text stays an empty text and is not turned into null.
QJsonObject SystemJson(const SystemInfo& info) {
    return QJsonObject{
        {QStringLiteral("cpuModel"), info.cpuModel},
        {QStringLiteral("cores"), info.cores},
        {QStringLiteral("kernel"), info.kernel},
        {QStringLiteral("governor"), info.governor},
        {QStringLiteral("dataFolder"), info.dataFolder},
        {QStringLiteral("fileSystem"), info.dataMount.fileSystem},
        {QStringLiteral("mountOptions"), info.dataMount.options},
        {QStringLiteral("version"), info.version},
        {QStringLiteral("date"), info.date},
    };
}

}  // namespace kestrova::runner
