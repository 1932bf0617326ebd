// What each reader of a decimal text accepts and refuses. The readers differ on purpose:
// the settings file rounds a fraction into a whole setting, the runner's command line
// refuses one, the properties dialog reads the user's decimal separator. One table, one
// column per reader, so that a change to the shared tokenizer shows at once which reader
// it moves.
#include "app_settings.h"
#include "properties_text.h"
#include "runner_options.h"
#include "setting_keys.h"
#include "settings_store.h"

#include <QTest>

using namespace kestrova;
using namespace kestrova::runner;

namespace {

const QString kRefused = QStringLiteral("refused");

/// A store holding one key's text; every other key reads as its default.
class OneKeyStore : public SettingsStore {
public:
    OneKeyStore(QString key, QString text)
        : SettingsStore(QString()), m_key(std::move(key)), m_text(std::move(text)) {}
    QString Read(const QString&, const QString& key, const QString& defaultText) override {
        return key == m_key ? m_text : defaultText;
    }
    void Write(const QString&, const QString&, const QString&) override {}

private:
    QString m_key;
    QString m_text;
};

QString Shown(double value) {
    return QString::number(value, 'g', 9);
}

// The settings file: a conversion failure leaves the field at what it held, so the
// record starts from a value no text below gives.
QString StoreWhole(const QString& text) {
    AppSettings settings;
    settings.SampleNumber = -77;
    OneKeyStore store(QStringLiteral("SampleNumber"), text);
    LoadSettings(settings, store);
    return settings.SampleNumber == -77 ? kRefused : Shown(settings.SampleNumber);
}

QString StoreReal(const QString& text) {
    AppSettings settings;
    settings.BufferOverhead = -77.0f;
    OneKeyStore store(QStringLiteral("BufferOverhead"), text);
    LoadSettings(settings, store);
    return settings.BufferOverhead == -77.0f ? kRefused : Shown(settings.BufferOverhead);
}

QString StoreFlag(const QString& text) {
    // A refused text leaves the field as it was: load over both values to tell.
    bool results[2] = {};
    for (const bool before : {false, true}) {
        AppSettings settings;
        settings.NoCache = before;
        OneKeyStore store(QStringLiteral("NoCache"), text);
        LoadSettings(settings, store);
        results[before ? 1 : 0] = settings.NoCache;
    }
    if (results[0] != results[1]) {
        return kRefused;
    }
    return results[0] ? QStringLiteral("true") : QStringLiteral("false");
}

// The runner's keys; ranges apply on top of the tokenizer (Device takes 0 to 32767,
// BufferOverhead 0 to 1e7).
QString RunnerKey(const char* key, const QString& text) {
    AppSettings settings = FreshSettings();
    const SettingKey* found = FindSettingKey(QLatin1String(key));
    if (found == nullptr || !ApplySetting(settings, *found, text).isEmpty()) {
        return kRefused;
    }
    return SettingText(settings, *found);
}

QString RunnerOption(const QString& argument, double RunnerOptions::*field) {
    RunnerOptions options;
    AppSettings settings = FreshSettings();
    if (!ParseRunnerArguments({argument}, options, settings).ok()) {
        return kRefused;
    }
    return Shown(options.*field);
}

QString Buffers(const QString& text) {
    RunnerOptions options;
    AppSettings settings = FreshSettings();
    if (!ParseRunnerArguments({QStringLiteral("--buffers=") + text}, options, settings).ok()) {
        return kRefused;
    }
    return Shown(static_cast<double>(options.buffers));
}

QString DialogWhole(const QString& text, const QLocale& locale) {
    const std::optional<std::int32_t> value = IntegerFromFieldText(text, locale);
    return value ? Shown(*value) : kRefused;
}

QString DialogReal(const QString& text, const QLocale& locale) {
    const std::optional<float> value = RealFromFieldText(text, locale);
    return value ? Shown(*value) : kRefused;
}

}  // namespace

class TestDecimalReaders : public QObject {
    Q_OBJECT

private slots:
    // Columns: the settings file (whole, real), the runner's keys (whole, real), the
    // runner's --seconds, --buffers and --headroom, and the dialog in a point locale and
    // in a comma locale (whole, real). "-" stands for refused.
    void eachReaderAsToday_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        const auto row = [](const char* name, const char* text, QStringList expected) {
            QTest::newRow(name) << QString::fromUtf8(text) << expected;
        };
        // clang-format off
        //                                 store          runner key      runner options           dialog C        dialog de
        //                                 whole  real    whole  real     secs   bufs   headroom  whole  real    whole  real
        row("whole",           "12",       {"12",  "12",   "12",  "12",    "12",  "12",  "-",      "12",  "12",   "12",  "12"});
        row("fraction",        "12.5",     {"12",  "12.5", "-",   "12.5",  "12.5","-",   "-",      "12",  "12.5", "-",   "-"});
        row("fraction to even","13.5",     {"14",  "13.5", "-",   "13.5",  "13.5","-",   "-",      "14",  "13.5", "-",   "-"});
        row("comma",           "2,5",      {"-",   "-",    "-",   "-",     "-",   "-",   "-",      "-",   "-",    "2",   "2.5"});
        row("small fraction",  "0.25",     {"0",   "0.25", "-",   "0.25",  "0.25","-",   "0.25",   "0",   "0.25", "-",   "-"});
        row("leading point",   ".5",       {"0",   "0.5",  "-",   "0.5",   "0.5", "-",   "0.5",    "0",   "0.5",  "-",   "-"});
        row("trailing point",  "5.",       {"5",   "5",    "-",   "5",     "5",   "-",   "-",      "5",   "5",    "-",   "-"});
        row("blanks around",   " 7 ",      {"7",   "7",    "-",   "-",     "-",   "7",   "-",      "7",   "7",    "7",   "7"});
        row("plus sign",       "+3",       {"3",   "3",    "3",   "3",     "-",   "3",   "-",      "3",   "3",    "3",   "3"});
        row("minus sign",      "-3",       {"-3",  "-3",   "-",   "-",     "-",   "-",   "-",      "-3",  "-3",   "-3",  "-3"});
        row("exponent",        "1e2",      {"100", "100",  "-",   "100",   "-",   "-",   "-",      "100", "100",  "100", "100"});
        row("small exponent",  "5E-1",     {"0",   "0.5",  "-",   "0.5",   "-",   "-",   "0.5",    "0",   "0.5",  "0",   "0.5"});
        row("zero",            "0",        {"0",   "0",    "0",   "0",     "-",   "-",   "0",      "0",   "0",    "0",   "0"});
        row("empty",           "",         {"-",   "-",    "-",   "-",     "-",   "-",   "-",      "-",   "-",    "-",   "-"});
        row("word",            "abc",      {"-",   "-",    "-",   "-",     "-",   "-",   "-",      "-",   "-",    "-",   "-"});
        row("trailing letter", "12x",      {"-",   "-",    "-",   "-",     "-",   "-",   "-",      "-",   "-",    "-",   "-"});
        row("hexadecimal",     "0x10",     {"-",   "-",    "-",   "-",     "-",   "-",   "-",      "-",   "-",    "-",   "-"});
        row("grouped",         "1,000",    {"-",   "-",    "-",   "-",     "-",   "-",   "-",      "-",   "-",    "1",   "1"});
        row("infinity",        "inf",      {"-",   "-",    "-",   "-",     "-",   "-",   "-",      "-",   "-",    "-",   "-"});
        row("not a number",    "nan",      {"-",   "-",    "-",   "-",     "-",   "-",   "-",      "-",   "-",    "-",   "-"});
        row("beyond 32 bits",  "3000000000",{"-",  "3e+09","-",   "-",     "3e+09","3e+09","-",    "-",   "3e+09","-",   "3e+09"});
        // clang-format on
    }
    void eachReaderAsToday() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const QLocale c = QLocale::c();
        const QLocale german(QLocale::German, QLocale::Germany);
        const QStringList actual{
            StoreWhole(text),
            StoreReal(text),
            RunnerKey("Device", text),
            RunnerKey("BufferOverhead", text),
            RunnerOption(QStringLiteral("--seconds=") + text, &RunnerOptions::seconds),
            Buffers(text),
            RunnerOption(QStringLiteral("--headroom=") + text, &RunnerOptions::headroom),
            DialogWhole(text, c),
            DialogReal(text, c),
            DialogWhole(text, german),
            DialogReal(text, german),
        };
        QStringList shown = expected;
        shown.replaceInStrings(QRegularExpression(QStringLiteral("^-$")), kRefused);
        QCOMPARE(actual, shown);
    }

    // A bool16 setting in the file: a truth word or any number, zero being false.
    void storeFlagReadsWordsAndNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("True") << QStringLiteral("True") << QStringLiteral("true");
        QTest::newRow("lower true") << QStringLiteral("true") << QStringLiteral("true");
        QTest::newRow("minus one") << QStringLiteral("-1") << QStringLiteral("true");
        QTest::newRow("two") << QStringLiteral("2") << QStringLiteral("true");
        QTest::newRow("fraction") << QStringLiteral("0.5") << QStringLiteral("true");
        QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("false");
        QTest::newRow("word") << QStringLiteral("yes") << kRefused;
    }
    void storeFlagReadsWordsAndNumbers() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(StoreFlag(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestDecimalReaders)
#include "test_decimal_readers.moc"
