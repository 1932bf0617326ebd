// The C library used wrongly, as a program might: calls on a closed or never opened
// session, a close while another thread waits for a buffer, a refused request while a
// run goes, a data format the devices do not deliver. Each ends in KA_ERROR with a text,
// and none touches freed memory (this test runs under AddressSanitizer in the sanitizer
// build). The library runs its own event loop, so this test has no Qt application.
#include "kestrova/acquire.h"

#include <QTest>

#include <future>
#include <string>
#include <thread>

namespace {

// 10 samples at 1 kHz: a buffer every 10 ms, a ring of 10.
ka_request FastRequest() {
    return ka_request{"ZB7710", 0, 1000.0, 10, 10, 2, KA_FORMAT_INT16};
}

// One buffer every 10 s: nothing arrives while a test waits.
ka_request SlowRequest() {
    return ka_request{"ZB7710", 0, 100.0, 1000, 10, 2, KA_FORMAT_INT16};
}

std::string ErrorText() {
    return ka_error_text(nullptr);
}

}  // namespace

class TestAcquireMisuse : public QObject {
    Q_OBJECT

private slots:
    // A closed session, closed twice, and a pointer the library never gave out: every
    // call is refused with the reason, nothing is read through the pointer.
    void callsOnAClosedOrUnknownSessionAreRefused() {
        ka_session* session = ka_open();
        QVERIFY(session != nullptr);
        const ka_request request = FastRequest();
        QCOMPARE(ka_start(session, &request), KA_OK);
        ka_close(session);
        QCOMPARE(ErrorText(), std::string());

        int stranger = 0;
        float volts[10] = {};
        for (ka_session* bad : {session, reinterpret_cast<ka_session*>(&stranger)}) {
            ka_close(bad);
            QVERIFY2(ErrorText().find("Not an open session") == 0, ErrorText().c_str());
            QCOMPARE(ka_start(bad, &request), KA_ERROR);
            QVERIFY2(ErrorText().find("Not an open session") == 0, ErrorText().c_str());
            QCOMPARE(ka_next_buffer(bad, 0, volts, 10, nullptr), KA_ERROR);
            QVERIFY(!ErrorText().empty());
            QCOMPARE(ka_stop(bad), KA_ERROR);
            QVERIFY(!ErrorText().empty());
        }
        QCOMPARE(ka_stop(nullptr), KA_ERROR);
        QCOMPARE(ErrorText(), std::string("No session given"));
        ka_close(nullptr);  // allowed
        QCOMPARE(ErrorText(), std::string());

        // A new session never takes the closed one's handle.
        ka_session* next = ka_open();
        QVERIFY(next != nullptr);
        QVERIFY(next != session);
        QCOMPARE(ka_stop(session), KA_ERROR);
        QCOMPARE(ka_stop(next), KA_OK);
        ka_close(next);
    }

    // ka_close while another thread waits in ka_next_buffer: the waiter wakes with
    // KA_ERROR and its own text, long before its minute is up (a waiter left asleep would
    // return KA_TIMEOUT after it).
    void closeWakesAThreadWaitingForABuffer() {
        ka_session* session = ka_open();
        QVERIFY(session != nullptr);
        const ka_request request = SlowRequest();
        QCOMPARE(ka_start(session, &request), KA_OK);
        std::promise<void> waiting;
        auto result = std::async(std::launch::async, [session, &waiting] {
            float volts[4] = {};
            waiting.set_value();
            const int status = ka_next_buffer(session, 60'000, volts, 4, nullptr);
            return std::make_pair(status, std::string(ka_error_text(session)));
        });
        waiting.get_future().wait();
        QTest::qSleep(300);  // into its wait
        ka_close(session);
        QCOMPARE(ErrorText(), std::string());  // this thread's close went well
        const auto [status, text] = result.get();
        QCOMPARE(status, KA_ERROR);
        QVERIFY2(text.find("closed") != std::string::npos, text.c_str());
    }

    // A request that is refused, by the library or by the driver, leaves the running
    // acquisition as it was: its buffers keep coming, one ring place after the other.
    void aRefusedRequestLeavesTheRunGoing_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("reason");
        QTest::newRow("one buffer") << 0 << "buffer count";
        QTest::newRow("data format") << 1 << "Data format 3";
        QTest::newRow("rate above the device") << 2 << "exceeds the maximum";
        QTest::newRow("no driver name") << 3 << "no driver name";
        QTest::newRow("zero rate") << 4 << "sampling rate";
    }
    void aRefusedRequestLeavesTheRunGoing() {
        QFETCH(int, field);
        QFETCH(QString, reason);
        ka_session* session = ka_open();
        QVERIFY(session != nullptr);
        const ka_request running = FastRequest();
        QCOMPARE(ka_start(session, &running), KA_OK);
        float volts[10] = {};
        int index = -1;
        QCOMPARE(ka_next_buffer(session, 10'000, volts, 10, &index), KA_OK);
        QCOMPARE(index, 0);

        ka_request refused = FastRequest();
        switch (field) {
            case 0:
                refused.buffer_count = 1;
                break;
            case 1:
                refused.data_format = 3;
                break;
            case 2:
                refused.sampling_rate = 5e7;
                break;
            case 3:
                refused.driver = nullptr;
                break;
            default:
                refused.sampling_rate = 0.0;
                break;
        }
        QCOMPARE(ka_start(session, &refused), KA_ERROR);
        QVERIFY2(QString::fromUtf8(ErrorText().c_str()).contains(reason, Qt::CaseInsensitive),
                 ErrorText().c_str());
        for (int n = 1; n <= 12; ++n) {
            QCOMPARE(ka_next_buffer(session, 10'000, volts, 10, &index), KA_OK);
            QCOMPARE(index, n % 10);
        }
        QCOMPARE(ka_stop(session), KA_OK);
        ka_close(session);
    }

    // Each thread keeps its own error text: a failure on one thread leaves another's
    // text as it was.
    void errorTextsArePerThread() {
        QCOMPARE(ka_stop(nullptr), KA_ERROR);
        const std::string mine = ErrorText();
        const std::string theirs = std::async(std::launch::async, [] {
                                       const ka_request bad = ka_request{};
                                       ka_session* session = ka_open();
                                       const int status = ka_start(session, &bad);
                                       std::string text = ka_error_text(session);
                                       ka_close(session);
                                       return status == KA_ERROR ? text : std::string();
                                   }).get();
        QCOMPARE(theirs, std::string("No request or no driver name given"));
        QCOMPARE(ErrorText(), mine);
    }
};

QTEST_APPLESS_MAIN(TestAcquireMisuse)
#include "test_acquire_misuse.moc"
