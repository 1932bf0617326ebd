/*
 * Checks how the runner's command line becomes a RunnerOptions and an AppSettings, and what its
 * help text promises. The tests hand a list of arguments to ParseRunnerArguments with settings
 * fresh from FreshSettings, then look at the returned result and at both objects the call filled.
 * Two tests are table-driven: Qt Test runs the function once for each row that its _data twin
 * adds. Since the objects are local to each test function, no test depends on another or on their
 * order. The help test parses nothing and sets RunnerHelpText against the table of setting keys.
 */
#include "runner_options.h"
#include "setting_keys.h"

#include <QTest>

using namespace kestrova;
using namespace kestrova::runner;

class TestRunnerOptions : public QObject {
    Q_OBJECT

private slots:
    // Every bad argument is refused with one line that names it, before anything runs.
    void badInputIsRefused_data() {
        // The order and types of these columns bind every row below, and QFETCH finds them by name
        // and type. A row streaming another type stops the test at run time, not at compile time.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("unknown key")
            << QStringList{QStringLiteral("--SampleNumbr=10")} << QStringLiteral("SampleNumbr");
        QTest::newRow("not an option")
            << QStringList{QStringLiteral("SampleNumber=10")} << QStringLiteral("SampleNumber=10");
        QTest::newRow("bad number")
            << QStringList{QStringLiteral("--SamplingRate=12x")} << QStringLiteral("SamplingRate");
        // The text looked for is the reason, not the key: 2.5 is a well-formed number, so this row
        // tells "not whole" apart from "not a number".
        QTest::newRow("fraction for a whole number")
            << QStringList{QStringLiteral("--SampleNumber=2.5")} << QStringLiteral("whole number");
        QTest::newRow("missing value")
            << QStringList{QStringLiteral("--SampleNumber")} << QStringLiteral("needs a value");
        QTest::newRow("empty value")
            << QStringList{QStringLiteral("--SamplingRate=")} << QStringLiteral("SamplingRate");
        QTest::newRow("rate out of range")
            << QStringList{QStringLiteral("--SamplingRate=0")} << QStringLiteral("out of range");
        QTest::newRow("flag out of range") << QStringList{QStringLiteral("--DisableDiskStream=2")}
                                           << QStringLiteral("out of range");
        QTest::newRow("negative overhead")
            << QStringList{QStringLiteral("--BufferOverhead=-1")} << QStringLiteral("out of range");
        QTest::newRow("bad truth word")
            << QStringList{QStringLiteral("--NoCache=maybe")} << QStringLiteral("NoCache");
        QTest::newRow("empty file name")
            << QStringList{QStringLiteral("--FileName=")} << QStringLiteral("FileName");
        QTest::newRow("seconds missing")
            << QStringList{QStringLiteral("--seconds")} << QStringLiteral("needs a value");
        QTest::newRow("seconds negative")
            << QStringList{QStringLiteral("--seconds=-3")} << QStringLiteral("seconds");
        QTest::newRow("buffers zero")
            << QStringList{QStringLiteral("--buffers=0")} << QStringLiteral("buffers");
        // The upper end is excluded: 1 is refused here, while overridesSetTheirFields has 0.3
        // accepted.
        QTest::newRow("headroom 1")
            << QStringList{QStringLiteral("--headroom=1")} << QStringLiteral("headroom");
        // --sweep comes along so that the kind of setting named by --vary is what is wrong. The
        // names accepted in sweepTakesItsListAndSwitches are switches such as DisableDiskStream.
        QTest::newRow("vary a number setting")
            << QStringList{QStringLiteral("--sweep"), QStringLiteral("--vary=SampleNumber")}
            << QStringLiteral("SampleNumber");
        // The message has to name the option that is absent, not the one that was given.
        QTest::newRow("plot without sweep")
            << QStringList{QStringLiteral("--plot=a.png")} << QStringLiteral("--sweep");
        QTest::newRow("plot of another kind")
            << QStringList{QStringLiteral("--sweep"), QStringLiteral("--plot=a.jpg")}
            << QStringLiteral(".png");
        QTest::newRow("two modes")
            << QStringList{QStringLiteral("--sweep"), QStringLiteral("--find-max-rate")}
            << QStringLiteral("exclude");
        QTest::newRow("seconds and buffers")
            << QStringList{QStringLiteral("--seconds=1"), QStringLiteral("--buffers=5")}
            << QStringLiteral("not both");
        QTest::newRow("confirm without a search")
            << QStringList{QStringLiteral("--confirm=5")} << QStringLiteral("--find-max-rate");
        // --find-max-rate is present so that the missing-search rule of the row above cannot be
        // the reason for the refusal.
        QTest::newRow("confirm negative")
            << QStringList{QStringLiteral("--find-max-rate"), QStringLiteral("--confirm=-1")}
            << QStringLiteral("--confirm=-1");
        QTest::newRow("confirm not a number")
            << QStringList{QStringLiteral("--find-max-rate"), QStringLiteral("--confirm=20s")}
            << QStringLiteral("seconds");
        QTest::newRow("compare one run")
            << QStringList{QStringLiteral("--compare"), QStringLiteral("a.json")}
            << QStringLiteral("two or more saved runs");
        // Position decides: a.json stands before --compare and is refused as a stray argument,
        // though the same name after it would be taken as a saved run. With only b.json left to
        // compare, the row also pins which of the two complaints is reported.
        QTest::newRow("a file without --compare")
            << QStringList{QStringLiteral("a.json"), QStringLiteral("--compare"),
                           QStringLiteral("b.json")}
            << QStringLiteral("unexpected argument \"a.json\"");
        QTest::newRow("value on a switch")
            << QStringList{QStringLiteral("--json=yes")} << QStringLiteral("--json");
        // The values sit around the accepted range, above 0 and up to 86400: 0 is just outside at
        // the bottom, 86400.5 at the top. 1e3 would be 1000 and within range, so it is the
        // notation that is refused. The whole message is checked; for -5 it starts with
        // "--preflight=-5: not a number".
        for (const char* bad : {"0", "-5", "abc", "1e3", "86400.5", "inf", ""}) {
            QTest::addRow("preflight=%s", bad)
                << QStringList{QStringLiteral("--preflight=") + QLatin1String(bad)}
                << QStringLiteral("--preflight=%1: not a number of seconds above 0 and up to 86400")
                       .arg(QLatin1String(bad));
        }
    }
    void badInputIsRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, mentions);
        RunnerOptions options;
        AppSettings settings = FreshSettings();
        // Copied before the parse, so the last check can show that a refused command line leaves
        // the settings as they were.
        const AppSettings before = settings;
        const ParseResult result = ParseRunnerArguments(arguments, options, settings);
        QVERIFY(!result.ok());
        // A substring is enough, so the wording around it may change without touching the table;
        // on failure the full message is printed.
        QVERIFY2(result.error.contains(mentions), qPrintable(result.error));
        // A trailing newline would fail too, so ending the line is left to whoever prints the
        // error.
        QVERIFY(!result.error.contains(QLatin1Char('\n')));
        QCOMPARE(settings, before);
    }

    void overridesSetTheirFields() {
        RunnerOptions options;
        AppSettings settings = FreshSettings();
        // Whole numbers, a 0/1 flag, a truth word, a fraction and texts go through one call, mixed
        // with the runner's own options. --confirm is accepted because --find-max-rate is there.
        const ParseResult result = ParseRunnerArguments(
            {QStringLiteral("--SampleNumber=1000"), QStringLiteral("--DisableDiskStream=1"),
             QStringLiteral("--WriteThrough=false"), QStringLiteral("--SampleOverhead=0.5"),
             QStringLiteral("--Driver=ZB7720"), QStringLiteral("--FileName=/data/run.dat"),
             QStringLiteral("--seconds=2.5"), QStringLiteral("--json"),
             QStringLiteral("--find-max-rate"), QStringLiteral("--headroom=0.3"),
             QStringLiteral("--confirm=2.5")},
            options, settings);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(settings.SampleNumber, 1000);
        QCOMPARE(settings.DisableDiskStream, 1);
        QCOMPARE(settings.WriteThrough, false);
        QCOMPARE(settings.SampleOverhead, 0.5f);
        QCOMPARE(settings.Driver, QStringLiteral("ZB7720"));
        QCOMPARE(settings.FileName, QStringLiteral("/data/run.dat"));
        QCOMPARE(settings.SamplingRate, 100);  // untouched
        QCOMPARE(options.seconds, 2.5);
        QVERIFY(options.json);
        QCOMPARE(options.mode, RunnerMode::FindMaxRate);
        QCOMPARE(options.headroom, 0.3);
        QCOMPARE(options.confirmSeconds, 2.5);
    }

    // Options may stand between the files: --json after b.json does not end the list, and c.json
    // still joins it, in the order given.
    void compareTakesTheFilesAfterIt() {
        RunnerOptions options;
        AppSettings settings = FreshSettings();
        const ParseResult result = ParseRunnerArguments(
            {QStringLiteral("--compare"), QStringLiteral("a.json"), QStringLiteral("b.json"),
             QStringLiteral("--json"), QStringLiteral("c.json"), QStringLiteral("--plot=d.png")},
            options, settings);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(options.mode, RunnerMode::Compare);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(options.compareFiles,
                 (QStringList{QStringLiteral("a.json"), QStringLiteral("b.json"),
                              QStringLiteral("c.json")}));
        QVERIFY(options.json);
        // --plot is accepted without --sweep here, because the mode is a comparison; alone it is
        // refused.
        QCOMPARE(options.plotFile, QStringLiteral("d.png"));
    }

    // A search confirms with runs of 20 s unless told otherwise; 0 asks for none.
    void confirmationLength() {
        RunnerOptions options;
        AppSettings settings = FreshSettings();
        QVERIFY(ParseRunnerArguments({QStringLiteral("--find-max-rate")}, options, settings).ok());
        QCOMPARE(options.confirmSeconds, 20.0);
        // The same options object is parsed into again, so a 20 left over from the first call
        // would fail the check below.
        QVERIFY(
            ParseRunnerArguments({QStringLiteral("--find-max-rate"), QStringLiteral("--confirm=0")},
                                 options, settings)
                .ok());
        QCOMPARE(options.confirmSeconds, 0.0);
    }

    // A bare --preflight watches the wake-ups for 5 s; a value sets a longer or shorter look.
    void preflightTakesItsSeconds_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<double>("seconds");
        // The seconds must be written as doubles: a plain 60 would be an int and not match the
        // column's type.
        QTest::newRow("bare") << "--preflight" << 5.0;
        QTest::newRow("longer") << "--preflight=60" << 60.0;
        QTest::newRow("fraction") << "--preflight=0.5" << 0.5;
        // The upper limit itself is accepted.
        QTest::newRow("a day") << "--preflight=86400" << 86400.0;
    }
    void preflightTakesItsSeconds() {
        QFETCH(QString, argument);
        QFETCH(double, seconds);
        RunnerOptions options;
        AppSettings settings = FreshSettings();
        const ParseResult result = ParseRunnerArguments({argument}, options, settings);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(options.mode, RunnerMode::Preflight);
        QCOMPARE(options.preflightSeconds, seconds);
    }

    void sweepTakesItsListAndSwitches() {
        RunnerOptions options;
        AppSettings settings = FreshSettings();
        QVERIFY(ParseRunnerArguments({QStringLiteral("--sweep=10,1000"),
                                      QStringLiteral("--vary=DisableDataDisplay,DisableDiskStream"),
                                      QStringLiteral("--plot=map.png")},
                                     options, settings)
                    .ok());
        QCOMPARE(options.sweepSamples, (QList<std::int32_t>{10, 1000}));
        QCOMPARE(options.vary, (QStringList{QStringLiteral("DisableDataDisplay"),
                                            QStringLiteral("DisableDiskStream")}));
        QCOMPARE(options.plotFile, QStringLiteral("map.png"));
    }

    // The help names every one of the 24 keys with the fresh store's default.
    void helpListsEveryKeyWithItsDefault() {
        const QString help = RunnerHelpText();
        // A key added or removed fails here first, as a reminder that the count is part of the
        // test. The braces give both sides the same type, as QCOMPARE expects.
        QCOMPARE(SettingKeys().size(), std::size_t{24});
        const AppSettings fresh = FreshSettings();
        for (const SettingKey& key : SettingKeys()) {
            // The newline belongs to the text looked for: with a default of 10, a help line ending
            // in 100 would otherwise pass as well.
            const QString line =
                QStringLiteral("--%1=%2\n").arg(QLatin1String(key.key), SettingText(fresh, key));
            QVERIFY2(help.contains(line), qPrintable(line));
        }
        for (const char* option : {"--seconds", "--buffers", "--json", "--find-max-rate",
                                   "--headroom", "--sweep", "--vary", "--plot", "--preflight"}) {
            QVERIFY2(help.contains(QLatin1String(option)), option);
        }
        // The loop takes its defaults from FreshSettings, so a changed default could alter the
        // help and the expectation together. These two literal values do not move with it.
        QCOMPARE(fresh.SampleNumber, 10);
        QCOMPARE(fresh.OverlappedWrite, true);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The include after it brings in
// the meta-object code, which a Q_OBJECT class defined in a .cpp file needs.
QTEST_GUILESS_MAIN(TestRunnerOptions)
#include "test_runner_options.moc"
