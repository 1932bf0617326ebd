/*
 * Renders a rate search, and the confirmation runs that follow it, as aligned text tables and as
 * JSON objects. Nothing is measured or decided here: verdicts are read from the structs, through
 * fields such as passed and methods such as Boundary(), Held() and Answer(). The text and JSON
 * functions each walk the structs on their own, so a field added to one form does not appear in
 * the other.
 */
#include "search_report.h"

#include "json_report.h"
#include "text_report.h"

#include <QJsonArray>
#include <QTextStream>

namespace kestrova::runner {

QString SearchText(const RateSearch& search, std::int32_t sampleNumber, double headroomAsked) {
    QString text;
    QTextStream out(&text);
    out << "Highest sustainable rate for " << sampleNumber << " samples per buffer, headroom "
        << FixedText(headroomAsked, 2) << " asked\n";
    // Each arg() call fills the lowest-numbered marker left, so the calls must follow the column
    // order. The widths 5, 11, 12, 11 and 9 are repeated for the rows below and must change
    // together, or the heading no longer lines up.
    out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
               .arg(QStringLiteral("trial"), 5)
               .arg(QStringLiteral("buffers/s"), 11)
               .arg(QStringLiteral("samples/s"), 12)
               .arg(QStringLiteral("outcome"), 11)
               .arg(QStringLiteral("headroom"), 9)
               .arg(QStringLiteral("why"));
    for (qsizetype i = 0; i < search.trials.size(); ++i) {
        const Trial& t = search.trials[i];
        // The why text goes in last because a marker such as %1 inside it would be filled by any
        // later arg() call. A bufferRate of 1234.56 prints as 1234.6 with five spaces before it.
        out << QStringLiteral("%1 %2 %3 %4 %5  %6\n")
                   .arg(i + 1, 5)
                   .arg(t.bufferRate, 11, 'f', 1)
                   .arg(t.samplingRate, 12)
                   .arg(OutcomeText(t.result.outcome), 11)
                   .arg(FixedText(t.result.headroom, 3), 9)
                   .arg(t.passed ? QStringLiteral("passed") : t.why);
    }
    // A maxBufferRate of 0 is reported as no trial having sustained a rate; the boundary is
    // printed either way.
    if (search.maxBufferRate > 0.0) {
        out << "Highest a trial sustained: " << search.maxSamplingRate << " samples/s ("
            << FixedText(search.maxBufferRate, 1) << " buffers/s), headroom "
            << FixedText(search.headroomAtMax, 3) << "; " << search.Boundary() << '\n';
    } else {
        out << "Highest a trial sustained: none; " << search.Boundary() << '\n';
    }
    out.flush();
    return text;
}

QJsonObject SearchJson(const RateSearch& search, double headroomAsked) {
    QJsonArray trials;
    for (const Trial& t : search.trials) {
        trials.append(QJsonObject{
            {QStringLiteral("bufferRate"), t.bufferRate},
            {QStringLiteral("samplingRate"), t.samplingRate},
            {QStringLiteral("outcome"), OutcomeText(t.result.outcome)},
            {QStringLiteral("headroom"), NumberOrNull(t.result.headroom)},
            {QStringLiteral("passed"), t.passed},
            {QStringLiteral("why"), t.why},
        });
    }
    // The maxima are written even when nothing was sustained, so a reader has to check
    // maxBufferRate > 0, as SearchText does, before using them.
    return QJsonObject{
        {QStringLiteral("headroomAsked"), headroomAsked},
        {QStringLiteral("trials"), trials},
        {QStringLiteral("maxBufferRate"), search.maxBufferRate},
        {QStringLiteral("maxSamplingRate"), search.maxSamplingRate},
        {QStringLiteral("headroomAtMax"), search.headroomAtMax},
        {QStringLiteral("boundary"), search.Boundary()},
    };
}

QString ConfirmationText(const Confirmation& confirmation) {
    // Besides leaving out an empty table, this return guarantees that runs.first() further down
    // has an element.
    if (confirmation.runs.isEmpty()) {
        return {};
    }
    QString text;
    QTextStream out(&text);
    out << "Confirming with runs of " << FixedText(confirmation.seconds, 1)
        << " s, stepping down to " << confirmation.lowestSamplingRate << " samples/s at most\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6  %7\n")
               .arg(QStringLiteral("run"), 5)
               .arg(QStringLiteral("buffers/s"), 11)
               .arg(QStringLiteral("samples/s"), 12)
               .arg(QStringLiteral("outcome"), 11)
               .arg(QStringLiteral("headroom"), 9)
               .arg(QStringLiteral("seconds"), 8)
               .arg(QStringLiteral("why"));
    // Runs reuse the Trial type, with passed shown as "held". The seconds column is what the run
    // really lasted, not the length asked for in the heading.
    for (qsizetype i = 0; i < confirmation.runs.size(); ++i) {
        const Trial& t = confirmation.runs[i];
        out << QStringLiteral("%1 %2 %3 %4 %5 %6  %7\n")
                   .arg(i + 1, 5)
                   .arg(t.bufferRate, 11, 'f', 1)
                   .arg(t.samplingRate, 12)
                   .arg(OutcomeText(t.result.outcome), 11)
                   .arg(FixedText(t.result.headroom, 3), 9)
                   .arg(FixedText(t.result.elapsedS, 2), 8)
                   .arg(t.passed ? QStringLiteral("held") : t.why);
    }
    // Any answer other than a held rate or the exact text "no rate held" ends up in the last
    // branch and is printed as interrupted, so rewording Answer() changes which line appears.
    if (confirmation.Held()) {
        out << "Confirmed: " << confirmation.heldSamplingRate << " samples/s ("
            << FixedText(confirmation.heldBufferRate, 1) << " buffers/s) held for "
            << FixedText(confirmation.heldSeconds, 1) << " s, headroom "
            << FixedText(confirmation.heldHeadroom, 3) << '\n';
    } else if (confirmation.Answer() == QLatin1String("no rate held")) {
        out << "Confirmed: no rate held, from " << confirmation.runs.first().samplingRate
            << " down to " << confirmation.lowestSamplingRate << " samples/s, runs of "
            << FixedText(confirmation.seconds, 1) << " s\n";
    } else {
        out << "Confirmed: not confirmed (interrupted)\n";
    }
    out.flush();
    return text;
}

// Unlike ConfirmationText, gives a complete object for a confirmation without runs too, with an
// empty runs array.
QJsonObject ConfirmationJson(const Confirmation& confirmation) {
    QJsonArray runs;
    for (const Trial& t : confirmation.runs) {
        runs.append(QJsonObject{
            {QStringLiteral("bufferRate"), t.bufferRate},
            {QStringLiteral("samplingRate"), t.samplingRate},
            {QStringLiteral("outcome"), OutcomeText(t.result.outcome)},
            {QStringLiteral("sustained"), t.result.sustained},
            {QStringLiteral("headroom"), NumberOrNull(t.result.headroom)},
            {QStringLiteral("elapsed_s"), t.result.elapsedS},
            {QStringLiteral("held"), t.passed},
            {QStringLiteral("why"), t.why},
        });
    }
    return QJsonObject{
        {QStringLiteral("seconds"), confirmation.seconds},
        {QStringLiteral("stepFactor"), kConfirmStep},
        {QStringLiteral("lowestSamplingRate"), confirmation.lowestSamplingRate},
        {QStringLiteral("runs"), runs},
        {QStringLiteral("answer"), confirmation.Answer()},
        {QStringLiteral("heldSamplingRate"), confirmation.heldSamplingRate},
        {QStringLiteral("heldBufferRate"), confirmation.heldBufferRate},
        {QStringLiteral("heldHeadroom"), NumberOrNull(confirmation.heldHeadroom)},
        {QStringLiteral("confirmed_s"), confirmation.heldSeconds},
    };
}

}  // namespace kestrova::runner
