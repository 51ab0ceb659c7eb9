// The stop on SIGINT, SIGTERM and SIGHUP that both programs use: the signal
// becomes one request on the event loop, and the handlers that were there
// before come back when the stop goes.
#include "platform/signal_stop.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

using namespace corvane;

namespace {

volatile sig_atomic_t g_seenByEarlierHandler = 0;

void earlierHandler(int signalNumber)
{
    g_seenByEarlierHandler = signalNumber;
}

} // namespace

class TestSignalStop : public QObject {
    Q_OBJECT
private slots:
    void signalBecomesOneStopRequest_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("SIGINT, then SIGTERM") << int(SIGINT) << int(SIGTERM);
        QTest::newRow("SIGTERM, then SIGHUP") << int(SIGTERM) << int(SIGHUP);
        QTest::newRow("SIGHUP, then SIGINT") << int(SIGHUP) << int(SIGINT);
    }

    void signalBecomesOneStopRequest()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        // A handler of the program's own that the stop replaces for its life.
        struct sigaction earlier {};
        earlier.sa_handler = earlierHandler;
        sigemptyset(&earlier.sa_mask);
        struct sigaction saved {};
        QVERIFY(::sigaction(first, &earlier, &saved) == 0);
        g_seenByEarlierHandler = 0;
        {
            SignalStop stop;
            QSignalSpy requests(&stop, &SignalStop::stopRequested);
            QCOMPARE(stop.signalNumber(), 0);
            QVERIFY(::raise(first) == 0); // the process goes on: the handler only takes note
            QVERIFY(requests.wait(5000));
            QCOMPARE(requests.size(), 1);
            QCOMPARE(requests.at(0).at(0).toInt(), first);
            QCOMPARE(stop.signalNumber(), first);
            // A second signal while the stop completes is absorbed.
            QVERIFY(::raise(second) == 0);
            QTest::qWait(100);
            QCOMPARE(requests.size(), 1);
            QCOMPARE(stop.signalNumber(), first);
            QCOMPARE(int(g_seenByEarlierHandler), 0);
        }
        // The earlier handler is back once the stop is gone.
        QVERIFY(::raise(first) == 0);
        QCOMPARE(int(g_seenByEarlierHandler), first);
        ::sigaction(first, &saved, nullptr);
    }
};

QTEST_MAIN(TestSignalStop)
#include "tst_signal_stop.moc"
