// The desktop's clipboard retries: another program may hold the clipboard
// for a while, so each call is tried up to 1000 times, stopping at the first
// success, and its failures are never reported.
#include "fake_platform.h"
#include "platform/retrying_clipboard.h"

#include <QtTest>

using namespace corvane;

class TestRetryingClipboard : public QObject {
    Q_OBJECT
private slots:
    void setClipboardTextAlone()
    {
        FakeClipboard clipboard;
        clipboard.failuresLeft = 999;
        setClipboardText(clipboard, QStringLiteral("late"), 0);
        QCOMPARE(clipboard.setCalls, 1000);
        QCOMPARE(clipboard.text, QStringLiteral("late"));

        clipboard.failuresLeft = 1000;
        setClipboardText(clipboard, QStringLiteral("never"), 0);
        QCOMPARE(clipboard.setCalls, 2000);
        QCOMPARE(clipboard.text, QStringLiteral("late"));

        clipboard.failuresLeft = 999;
        clearClipboard(clipboard);
        QCOMPARE(clipboard.clearCalls, 1000);
        QVERIFY(!clipboard.hasText);
    }
};

QTEST_GUILESS_MAIN(TestRetryingClipboard)
#include "tst_retrying_clipboard.moc"
