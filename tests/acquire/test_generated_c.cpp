// The C program the code generator writes is a whole program: it builds against the
// shipped header and library and, run, acquires ten buffers from the simulated driver.
#include "acquisition_request.h"
#include "code_generator.h"
#include "dispids.h"
#include "driver_catalog.h"
#include "kestrova_sr.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

using namespace kestrova;

namespace {

namespace sr = dispid::sr;

/// The request members a run of the simulator leaves in its service-request control.
AcquisitionRequest RequestOfARun(const QString& driver, std::int32_t device, double rate,
                                 std::int32_t samples, std::int32_t buffers, std::int32_t mode) {
    // The control is local and seeded from the built-in catalog, so each request starts from
    // default members and nothing carries over between data rows.
    KestrovaSR control(std::make_shared<const DriverCatalog>(DriverCatalog::BuiltIn()));
    control.put(sr::kDriverName, driver);
    control.put(sr::kDeviceNumber, device);
    control.put(sr::kRequestMode, mode);
    control.put(sr::kSampleFormat, std::int32_t{8});
    // The rate goes in as a period: 100.0 becomes 0.01f. What is stored as the timebase count is
    // the control's own conversion of that period, not the rate.
    std::array<Variant, 2> period{Variant(std::int16_t{253}),
                                  Variant(static_cast<float>(1.0 / rate))};
    control.put(sr::kTimebaseCount, control.invoke(sr::kPeriodToTimebase, period).ToInt32());
    control.put(sr::kSamplesPerBuffer, samples);
    control.put(sr::kBufferCount, buffers);
    return ReadAcquisitionRequest(control);
}

/// Runs a command to its end; its exit code, with its output in `output`.
int RunCommand(const QString& program, const QStringList& arguments, QString& output,
               int timeoutMs) {
    QProcess process;
    // Merging standard error into standard output lets one string carry compiler diagnostics as
    // well as program output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started, so that case returns
    // -1 as well.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // The second wait reaps the killed process before QProcess is destroyed and lets its last
        // output be read.
        process.waitForFinished();
        output = QStringLiteral("timed out: ") + QString::fromLocal8Bit(process.readAll());
        return -1;
    }
    output = QString::fromLocal8Bit(process.readAll());
    // A crashed process has no meaningful exit code, so -1 keeps it from passing for a clean 0.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace

// Takes each data row from request to generated source, compiled program and parsed output. A
// failed check returns from the test at once, so later stages may rely on earlier ones.
class TestGeneratedC : public QObject {
    Q_OBJECT

private slots:
    void programBuildsAndAcquiresTenBuffers_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<int>("device");
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("buffers");
        QTest::addColumn<int>("mode");
        // How many voltages each output line must show: the samples per buffer, but at most four,
        // so 10 and 2000 give 4 while 2 gives 2.
        QTest::addColumn<int>("printed");
        QTest::newRow("default settings") << "ZB7710" << 0 << 100.0 << 10 << 10 << 2 << 4;
        // A ring of four is smaller than the ten buffers acquired, so this row makes the ring
        // index wrap: 0 1 2 3 0 1 2 3 0 1.
        QTest::newRow("changed set-up") << "ZB7702" << 3 << 20000.0 << 2000 << 4 << 3 << 4;
        // Fewer samples than are printed, 10 ms a buffer; a ring of ten gives a loaded
        // machine 0.1 s to take each buffer.
        QTest::newRow("short buffers") << "ZB7710" << 1 << 200.0 << 2 << 10 << 2 << 2;
    }
    void programBuildsAndAcquiresTenBuffers() {
        QFETCH(QString, driver);
        QFETCH(int, device);
        QFETCH(double, rate);
        QFETCH(int, samples);
        QFETCH(int, buffers);
        QFETCH(int, mode);
        QFETCH(int, printed);
        const QString source = GenerateAcquisitionCode(
            RequestOfARun(driver, device, rate, samples, buffers, mode), CodeLanguage::C);

        // Deletes the source and the program when the test returns, including on a failed check.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString sourcePath = dir.filePath(QStringLiteral("acquire_demo.c"));
        const QString programPath = dir.filePath(QStringLiteral("acquire_demo"));
        QFile file(sourcePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(source.toUtf8());
        // Closing flushes the text to disk, which must happen before the compiler opens the file.
        file.close();

        // Built as a user would, with warnings as errors, against the shipped header and
        // library (and the sanitizers when the library carries them).
        QStringList arguments{QStringLiteral("-std=c99"),
                              QStringLiteral("-Wall"),
                              QStringLiteral("-Wextra"),
                              QStringLiteral("-Werror"),
                              QStringLiteral("-I" KESTROVA_ACQUIRE_INCLUDE),
                              sourcePath,
                              QStringLiteral("-o"),
                              programPath,
                              QStringLiteral("-L" KESTROVA_ACQUIRE_LIBDIR),
                              QStringLiteral("-Wl,-rpath," KESTROVA_ACQUIRE_LIBDIR),
                              QStringLiteral("-lkestrova-acquire")};
        const QString extra = QStringLiteral(KESTROVA_C_FLAGS).trimmed();
        // The extra flags are optional. They are split at spaces, so a single flag cannot itself
        // contain one.
        if (!extra.isEmpty()) {
            arguments.append(extra.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        }
        QString output;
        QCOMPARE_EQ(RunCommand(QStringLiteral(KESTROVA_CC), arguments, output, 120000), 0);
        // Exit code 0 is not enough: linker warnings can get past -Werror, so the build must also
        // print nothing.
        QVERIFY2(output.isEmpty(), qPrintable(output));

        QVERIFY2(RunCommand(programPath, {}, output, 60000) == 0, qPrintable(output));
        const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Exactly ten lines, checked first because the loop below indexes them without a bounds
        // test.
        QCOMPARE(lines.size(), 10);
        // Captures the buffer number, the ring index and the run of voltages, each with four
        // decimals, as in "buffer 5 (ring index 1): 1.2500 -0.5000 V".
        static const QRegularExpression line(
            QStringLiteral("^buffer (\\d+) \\(ring index (\\d+)\\):((?: -?\\d+\\.\\d{4})+) V$"));
        for (int n = 0; n < 10; ++n) {
            const QRegularExpressionMatch match = line.match(lines[n]);
            QVERIFY2(match.hasMatch(), qPrintable(lines[n]));
            QCOMPARE(match.captured(1).toInt(), n);
            // Buffers are reused in order: with a ring of 4, buffer 5 must come from index 1.
            QCOMPARE(match.captured(2).toInt(), n % buffers);
            // The captured run begins with a space, so the split yields an empty first piece that
            // has to be dropped.
            const QStringList values =
                match.captured(3).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QCOMPARE(values.size(), printed);
            for (const QString& value : values) {
                QVERIFY(qAbs(value.toDouble()) <= 10.0);  // within the device's ±10 V
            }
        }
    }
};

// The class is defined in a .cpp file, so its moc output has to be included here, after the
// definition.
QTEST_MAIN(TestGeneratedC)
#include "test_generated_c.moc"
