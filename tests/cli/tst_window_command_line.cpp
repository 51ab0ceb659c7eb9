// The window program on a terminal: --help and --version answer without a
// display, and without a graphical session it says so plainly and ends with
// status 1 instead of Qt's abort; a platform that needs no display
// (offscreen) still starts the window.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Window = QStringLiteral(CORVANE_BINARY_DIR "/corvane");

// An environment without a graphical session, with the given variables set
// on top, and the program's settings and run folders in folder.
QProcessEnvironment environmentWithout(const QStringList& settings, const QString& folder)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The system environment is copied and these four are removed, so the child has no session and
    // no chosen platform unless a row's settings put one back.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // HOME, the configuration home and TEMP all point into the per-row temporary folder. Settings
    // and run folders then land there and go when the folder is removed.
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    env.insert(QStringLiteral("TEMP"), folder);
    for (const QString& setting : settings) {
        // Each setting is split at its first '=' and applied after the defaults above, so a row
        // can override them. "DISPLAY=:99" sets DISPLAY to ":99", and "DISPLAY=" leaves DISPLAY
        // set but empty.
        const qsizetype equals = setting.indexOf(QLatin1Char('='));
        env.insert(setting.left(equals), setting.mid(equals + 1));
    }
    return env;
}

} // namespace

class TestWindowCommandLine : public QObject {
    Q_OBJECT
private slots:
    // Every later row starts this path, so a missing or non-executable program fails once here,
    // with the path as the message.
    void initTestCase() { QVERIFY2(QFileInfo(Window).isExecutable(), qPrintable(Window)); }

    void withoutDisplay_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // Both patterns are anchored, so the whole stream must match. An empty pattern therefore
        // demands an empty stream.
        QTest::addColumn<QString>("out"); // a regular expression the whole standard output matches
        QTest::addColumn<QString>("err");

        // Matches one line such as "corvane 1.2.3\n" and nothing else.
        const QString version = QStringLiteral("corvane \\d+\\.\\d+\\.\\d+\\n");
        // Used with DotMatchesEverythingOption, so each .* may cross line breaks and the four
        // pieces only have to appear in this order.
        const QString help = QStringLiteral("Usage: corvane .*graphical session.*corvane-list.*--version.*");
        // %1 takes the reason each row expects. Parentheses and dots are escaped because the text
        // is used as a regular expression.
        const QString noSession =
            QStringLiteral("corvane: the window needs a graphical session, and none was found \\(%1\\)\\.\\n"
                           "corvane: corvane-list lists archives without a display; see 'corvane-list --help'\\.\\n");
        QTest::newRow("--version") << QStringList() << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("-V") << QStringList() << QStringList{"-V"} << 0 << version << QString();
        QTest::newRow("--help") << QStringList() << QStringList{"--help"} << 0 << help << QString();
        // The help request still counts when it follows a Qt option and that option's value.
        QTest::newRow("-h after a Qt option")
            << QStringList() << QStringList{"-style", "fusion", "-h"} << 0 << help << QString();
        // Naming a platform that needs a display does not stop --version, which answers before any
        // display is sought.
        QTest::newRow("--version, QT_QPA_PLATFORM=xcb")
            << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList{"--version"} << 0 << version << QString();
        QTest::newRow("no session") << QStringList() << QStringList() << 1 << QString()
                                    << noSession.arg(QStringLiteral("DISPLAY and WAYLAND_DISPLAY are not set"));
        // Set but empty variables give the same reason as unset ones.
        QTest::newRow("empty DISPLAY") << QStringList{"DISPLAY=", "WAYLAND_DISPLAY="} << QStringList() << 1 << QString()
                                       << noSession.arg(QStringLiteral("DISPLAY and WAYLAND_DISPLAY are not set"));
        // A Wayland socket does not help when the platform asked for is xcb, so the reason names
        // the platform instead.
        QTest::newRow("xcb without DISPLAY")
            << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"} << QStringList() << 1 << QString()
            << noSession.arg(QStringLiteral("no display for the platform xcb"));
        QTest::newRow("wayland without WAYLAND_DISPLAY")
            << QStringList{"QT_QPA_PLATFORM=wayland", "DISPLAY=:99"} << QStringList() << 1 << QString()
            << noSession.arg(QStringLiteral("no display for the platform wayland"));
        // The -platform argument wins over QT_QPA_PLATFORM, so offscreen does not save this run.
        QTest::newRow("-platform xcb over offscreen")
            << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{"-platform", "xcb"} << 1 << QString()
            << noSession.arg(QStringLiteral("no display for the platform xcb"));
        // A semicolon-separated list of platforms is reported as given when none of them can be
        // reached.
        QTest::newRow("a list of platforms, none reachable")
            << QStringList{"QT_QPA_PLATFORM=wayland;xcb"} << QStringList() << 1 << QString()
            << noSession.arg(QStringLiteral("no display for the platform wayland;xcb"));
    }

    void withoutDisplay()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess p;
        p.setProcessEnvironment(environmentWithout(environment, folder.path()));
        p.start(Window, arguments);
        QVERIFY(p.waitForStarted(30000));
        // A run that does not end within the minute is killed before failing, so no window process
        // outlives the check.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(30000);
            QFAIL("the program did not end (did it open a window?)");
        }
        const QString stdOut = QString::fromUtf8(p.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(p.readAllStandardError());
        // NormalExit separates the plain status 1 from an abort, which QProcess reports as
        // CrashExit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(
            QRegularExpression(QRegularExpression::anchoredPattern(out), QRegularExpression::DotMatchesEverythingOption)
                .match(stdOut)
                .hasMatch(),
            qPrintable(stdOut));
        // The error pattern is matched without DotMatchesEverythingOption. The explicit \n escapes
        // in the patterns carry the line breaks.
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(err)).match(stdErr).hasMatch(),
                 qPrintable(stdErr));
        QCOMPARE(p.exitCode(), status);
    }

    // A platform that draws without a display is no reason to refuse: the
    // window starts and runs until it is ended.
    void offscreenStarts()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess p;
        // A runtime folder of its own, or Qt makes one under /tmp and leaves
        // it there.
        const QString runtime = folder.filePath(QStringLiteral("runtime"));
        // The folder gets owner-only permissions, the mode Qt expects of a runtime folder.
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(
            QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        p.setProcessEnvironment(environmentWithout(
            {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("XDG_RUNTIME_DIR=") + runtime},
            folder.path()));
        p.start(Window, QStringList());
        QVERIFY(p.waitForStarted(30000));
        // This wait returns false when the program is still running after 3 s, which is the
        // passing case: the window stayed up.
        const bool ended = p.waitForFinished(3000);
        // Standard error is read before terminate, so the message shows whatever the program
        // printed while it ran.
        const QByteArray err = p.readAllStandardError();
        p.terminate();
        p.waitForFinished(30000);
        QVERIFY2(!ended, err.constData());
        QVERIFY2(!err.contains("graphical session"), err.constData());
    }
};

// The check itself needs no GUI, so it runs under a QCoreApplication even though the program it
// starts is a window.
QTEST_GUILESS_MAIN(TestWindowCommandLine)
#include "tst_window_command_line.moc"
