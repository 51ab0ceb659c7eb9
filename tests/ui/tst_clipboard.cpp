// "Copy Results To Clipboard": the aligned text of the checked rows, the
// clipboard retries and the confirmation.
#include "fake_platform.h"
#include "platform/app_title.h"
#include "ui/main_window.h"

#include <QtTest>

using namespace corvane;

namespace {

const QString CopyLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton3_Click ");
const QString Confirmation = QStringLiteral("Results have been copied to the clipboard.\r\rClick a text area where you "
                                            "normally type and press Ctrl+V to paste the clipboard.");

} // namespace

class TestClipboard : public QObject {
    Q_OBJECT
private slots:
    void init() { setApplicationTitle(QStringLiteral("Corvane")); }

    // The results list's single column: each checked row's text without the
    // spaces at its end, CR LF after each, in list order.
    void resultsRowsToClipboard_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("checks"); // one x or . per row
        QTest::addColumn<QString>("expected");
        const QStringList three{QStringLiteral("/a.zip/one.txt"), QStringLiteral("/a.zip/a longer name.txt  "),
                                QStringLiteral("/b.zip/\u00fc")};
        QTest::newRow("all checked") << three << QStringLiteral("xxx")
                                     << QStringLiteral(
                                            "/a.zip/one.txt\r\n/a.zip/a longer name.txt\r\n/b.zip/\u00fc\r\n");
        QTest::newRow("none checked: empty text") << three << QStringLiteral("...") << QString();
        QTest::newRow("mixed") << three << QStringLiteral("x.x")
                               << QStringLiteral("/a.zip/one.txt\r\n/b.zip/\u00fc\r\n");
        QTest::newRow("only the row with trailing spaces")
            << three << QStringLiteral(".x.") << QStringLiteral("/a.zip/a longer name.txt\r\n");
        QTest::newRow("a row of spaces only") << QStringList{QStringLiteral("   "), QStringLiteral("x")}
                                              << QStringLiteral("xx") << QStringLiteral("\r\nx\r\n");
        // A name's control characters are copied as "?": a CR or LF would
        // make two lines of one row, a TAB a column that is not there.
        QTest::newRow("CR LF inside a name stays one line")
            << QStringList{QStringLiteral("/a.zip/a\r\n/etc/passwd"), QStringLiteral("/a.zip/b")}
            << QStringLiteral("xx") << QStringLiteral("/a.zip/a?\?/etc/passwd\r\n/a.zip/b\r\n");
        QTest::newRow("TAB inside a row")
            << QStringList{QStringLiteral("a\tb ")} << QStringLiteral("x") << QStringLiteral("a?b\r\n");
        QString controls;
        for (char16_t c = 0; c < 0x20; ++c)
            controls += QChar(c);
        controls += QChar(0x7F);
        QTest::newRow("every control character, the rest kept")
            << QStringList{QStringLiteral("/c.zip/") + controls + QStringLiteral("\u0080\u00e9 ~") + QChar(0xDCE9)}
            << QStringLiteral("x")
            << QStringLiteral("/c.zip/") + QString(33, QLatin1Char('?')) + QStringLiteral("\u0080\u00e9 ~") +
                   QChar(0xDCE9) + QStringLiteral("\r\n");
    }
    void resultsRowsToClipboard()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, checks);
        QFETCH(QString, expected);
        FakePlatform fp;
        MainWindow form(fp.platform());
        for (int i = 0; i < rows.size(); ++i) {
            form.results().append(rows[i]);
            form.results().setCheckedAt(i + 1, checks[i] == QLatin1Char('x'));
        }
        fp.clipboard.text = QStringLiteral("before");
        fp.clipboard.hasText = true;

        form.copyCheckedResults();

        QCOMPARE(fp.clipboard.text, expected);
        QVERIFY(fp.clipboard.hasText);
        QCOMPARE(fp.clipboard.clearCalls, 1);
        QCOMPARE(fp.clipboard.setCalls, 1);
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        const FakeMessageBox::Shown& m = fp.messageBox.shown[0];
        QCOMPARE(m.text, Confirmation);
        QCOMPARE(m.caption, QStringLiteral("Corvane"));
        QCOMPARE(m.buttons, MessageBox::OkOnly);
        QCOMPARE(m.icon, MessageBox::NoIcon);
        QCOMPARE(form.results().count(), int(rows.size())); // only read
        QVERIFY(fp.pump.yields >= 2 * rows.size());         // events run row by row
    }

    // An empty list leaves the clipboard as it was; the confirmation still comes.
    void emptyListLeavesClipboardUntouched()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        fp.clipboard.text = QStringLiteral("someone else's text");
        fp.clipboard.hasText = true;

        form.copyCheckedResults();

        QCOMPARE(fp.clipboard.text, QStringLiteral("someone else's text"));
        QCOMPARE(fp.clipboard.clearCalls, 0);
        QCOMPARE(fp.clipboard.setCalls, 0);
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        QCOMPARE(fp.messageBox.shown[0].text, Confirmation);
    }

    // The clipboard may be held by another program for a while: up to 1000
    // attempts, stopping at the first success, failures never reported.
    void retries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("clearCalls");
        QTest::addColumn<int>("setCalls");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free at once") << 0 << 1 << 1 << QStringLiteral("row\r\n");
        QTest::newRow("999 failures, then the clear succeeds") << 999 << 1000 << 1 << QStringLiteral("row\r\n");
        QTest::newRow("clear gives up, setting succeeds on its 1000th attempt")
            << 1999 << 1000 << 1000 << QStringLiteral("row\r\n");
        QTest::newRow("both give up") << 2000 << 1000 << 1000 << QStringLiteral("old");
    }
    void retries()
    {
        QFETCH(int, failures);
        QFETCH(int, clearCalls);
        QFETCH(int, setCalls);
        QFETCH(QString, expected);
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("row"));
        form.results().setCheckedAt(1, true);
        fp.clipboard.text = QStringLiteral("old");
        fp.clipboard.failuresLeft = failures;

        form.copyCheckedResults();

        QCOMPARE(fp.clipboard.clearCalls, clearCalls);
        QCOMPARE(fp.clipboard.setCalls, setCalls);
        QCOMPARE(fp.clipboard.text, expected);
        // Only the confirmation: the clipboard's failures are absorbed.
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        QCOMPARE(fp.messageBox.shown[0].text, Confirmation);
    }

    // A failure while the text is built (the list cleared while events ran)
    // is reported with the command's location, and the confirmation follows.
    void failureDuringCopyReportedThenConfirmed()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        for (int i = 0; i < 10; ++i) {
            form.results().append(QStringLiteral("row %1").arg(i));
            form.results().setCheckedAt(i + 1, true);
        }
        fp.pump.onYield = [&] {
            if (fp.pump.yields == 5)
                form.results().clear();
        };
        fp.clipboard.text = QStringLiteral("old");

        form.copyCheckedResults();

        QCOMPARE(fp.messageBox.shown.size(), size_t(2));
        QCOMPARE(fp.messageBox.shown[0].caption, QStringLiteral("Application Error"));
        QVERIFY2(fp.messageBox.shown[0].text.contains(CopyLocation + QStringLiteral("at line 100\r\r")),
                 qPrintable(fp.messageBox.shown[0].text));
        QCOMPARE(fp.messageBox.shown[1].text, Confirmation);
        QCOMPARE(fp.clipboard.text, QStringLiteral("old"));
    }
};

QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
