#include "platform/child_process.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/system_services.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "test_support.h"

#include <sys/stat.h>

using namespace corvane;

class TestChildProcess : public QObject {
    Q_OBJECT
private slots:
    void namesReachTheChildAsTheirExactBytes()
    {
        QTemporaryDir dir;
        // A working folder and an argument whose names are not valid UTF-8.
        const std::string folderBytes = encodeNativePath(dir.path()) + "/w\xe9rk";
        QVERIFY(::mkdir(folderBytes.c_str(), 0700) == 0);
        const QString folder = decodeNativePath(folderBytes);
        const std::string argBytes = std::string("caf\xe9 \"x\" *.zip\n-y");
        SpawnedProcessLauncher launcher;
        auto child = launcher.create();
        child->setWorkingDirectory(folder);
        child->start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" > out; pwd >> out"), QStringLiteral("sh"),
                      decodeNativePath(argBytes)});
        QVERIFY(waitForExit(*child, 10000));
        QCOMPARE(child->exitCode(), 0);
        FILE* f = std::fopen((folderBytes + "/out").c_str(), "rb");
        QVERIFY(f);
        char buf[512];
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        QCOMPARE(std::string(buf, n), argBytes + folderBytes + "\n");
    }

    void startFailuresCarryTheirNumbers()
    {
        QTemporaryDir dir;
        SpawnedProcessLauncher launcher;
        auto missing = launcher.create();
        try {
            missing->start(dir.path() + QStringLiteral("/nothing"), {});
            QFAIL("a missing program must not start");
        } catch (const PlatformError& e) {
            QCOMPARE(e.number(), 53);
        }
        QFile plain(dir.path() + QStringLiteral("/plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        auto notRunnable = launcher.create();
        try {
            notRunnable->start(plain.fileName(), {});
            QFAIL("a file without the run bit must not start");
        } catch (const PlatformError& e) {
            QCOMPARE(e.number(), 70);
        }
    }

    void closingTheWindowEndsRunningChildren()
    {
        SpawnedProcessLauncher launcher;
        auto child = launcher.create();
        child->start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        QVERIFY(!waitForExit(*child, 50));
        endAllChildProcesses();
        QVERIFY(waitForExit(*child, 10000));
    }
};

QTEST_MAIN(TestChildProcess)
#include "tst_child_process.moc"
