// Requests a program hands the C interface, called across the shared library as a C
// program calls it (no Qt application here: the library runs its own). A refused request
// names the field at fault.
#include "kestrova/acquire.h"

#include <QTest>

#include <limits>

class TestAcquireRequests : public QObject {
    Q_OBJECT

private slots:
    // A rate beyond what the timebase paces once reached the driver as a period of 0 s,
    // and the text said only "The sample period must be positive (got 0 s)".
    void samplingRateIsChecked_data() {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("named");  // empty: the request starts
        QTest::newRow("1 kHz") << 1000.0 << "";
        QTest::newRow("0") << 0.0 << "sampling rate must be above 0 Hz";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN()
                             << "sampling rate must be above 0 Hz";
        QTest::newRow("1e308") << 1e308 << "sampling_rate 1e+308 Hz is above";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity()
                                  << "sampling rate must be above 0 Hz and finite";
        QTest::newRow("2 GHz") << 2e9 << "sampling_rate 2e+09 Hz is above";
    }
    void samplingRateIsChecked() {
        QFETCH(double, rate);
        QFETCH(QString, named);
        ka_session* session = ka_open();
        QVERIFY(session != nullptr);
        const ka_request request{"ZB7710", 0, rate, 10, 10, 2, 8};
        const int result = ka_start(session, &request);
        const QString text = QString::fromUtf8(ka_error_text(session));
        ka_close(session);
        if (named.isEmpty()) {
            QCOMPARE(result, KA_OK);
            QCOMPARE(text, QString());
        } else {
            QCOMPARE(result, KA_ERROR);
            QVERIFY2(text.contains(named), qPrintable(text));
        }
    }
};

QTEST_APPLESS_MAIN(TestAcquireRequests)
#include "test_acquire_requests.moc"
