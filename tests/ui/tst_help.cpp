// "Help": one notice naming the contact page.
#include "fake_platform.h"
#include "platform/app_title.h"
#include "platform/platform_error.h"
#include "ui/main_window.h"
#include "ui/startup_routines.h"

#include <QtTest>

using namespace corvane;

class TestHelp : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function and sets the application title, which the notice's caption is
    // compared against.
    void init() { setApplicationTitle(QStringLiteral("Corvane")); }

    // The notice, at any time: also while the window shows the hourglass.
    // It changes nothing.
    void helpText_data()
    {
        // One int column holds the pointer shape, so helpText runs once with the default pointer
        // and once with the busy one.
        QTest::addColumn<int>("pointer");
        QTest::newRow("idle") << int(MainWindow::DefaultPointer);
        QTest::newRow("busy") << int(MainWindow::BusyPointer);
    }
    void helpText()
    {
        QFETCH(int, pointer);
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.archiveList().append(QStringLiteral("/a.zip"));
        form.results().append(QStringLiteral("/a.zip/x"));
        // The archive entry, result row and pointer set here are what the checks below expect
        // showHelp to leave unchanged.
        form.setPointer(pointer);

        form.showHelp();

        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        const FakeMessageBox::Shown& m = fp.messageBox.shown[0];
        QCOMPARE(m.text, QStringLiteral("Questions? Please contact Team Harrowdel at "
                                        "https://www.harrowdel.example/contact/"));
        // The text is checked a second time against a string built from HomePageAddress, so the
        // literal and that constant must agree.
        QCOMPARE(m.text, QStringLiteral("Questions? Please contact Team Harrowdel at ") + HomePageAddress +
                             QStringLiteral("/contact/"));
        QCOMPARE(m.caption, QStringLiteral("Corvane"));
        QCOMPARE(m.buttons, MessageBox::OkOnly);
        QCOMPARE(m.icon, MessageBox::NoIcon);
        QCOMPARE(form.pointer(), pointer);
        QCOMPARE(form.archiveList().count(), 1);
        QCOMPARE(form.results().count(), 1);
        QVERIFY(fp.shell.openedUrls.isEmpty()); // no web page is opened
        QCOMPARE(fp.settings.writes, 0);
    }

    // A failure while showing the notice is reported with the command's
    // location, line 100.
    void failureReported()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        int calls = 0;
        // The fake box throws only on its first show, so the error report's own box can still be
        // shown.
        fp.messageBox.onShow = [&](const FakeMessageBox::Shown&) {
            if (++calls == 1)
                throw PlatformError(QStringLiteral("Out of window handles"));
        };

        form.showHelp();

        // Two boxes are recorded: the notice whose show threw, and then the error report.
        QCOMPARE(fp.messageBox.shown.size(), size_t(2));
        QCOMPARE(fp.messageBox.shown[1].caption, QStringLiteral("Application Error"));
        // Only the start is compared, so whatever follows the location and its separators may
        // vary.
        QVERIFY(fp.messageBox.shown[1].text.startsWith(
            QStringLiteral("Out of window handles\r\nin Trelmix2021/08/31.Form1.PushButton9_Click at line 100\r\r")));
    }
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
