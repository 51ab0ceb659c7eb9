/*
 * Checks how the platform launcher starts child processes: argument and working-folder bytes reach
 * the child unchanged, failed starts throw a PlatformError with a given number and leave no
 * process, the child gets default signal handling, error output goes only to a plain file, and
 * children end with the window or with their killed parent. childrenOf reads parent ids from
 * /proc, waitForEnd polls waitpid until a deadline, and AdoptOrphans makes this process the reaper
 * of orphaned descendants, so a grandchild can be waited for once its parent is killed.
 */
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/system_services.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace corvane;

namespace {

// The children of a process, from the parent field of /proc/PID/stat.
QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> out;
    // Every numeric entry of /proc is a process; other entries are skipped by the check below.
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = name.toInt(&isPid);
        if (!isPid)
            continue;
        const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
        // "pid (name) state ppid ...": the name may hold blanks, so read from its end.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        // After the closing parenthesis and its blank, field 0 is the state and field 1 the parent
        // id: "123 (a b) S 45 ..." gives "S 45 ...", so fields.at(1) is 45.
        if (fields.size() > 1 && fields.at(1).toInt() == parent)
            out << pid;
    }
    return out;
}

// Waits up to ms for a child (or an adopted orphan) of this process to end;
// its wait status, or -1 when it did not end in time.
int waitForEnd(pid_t pid, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // A do-while checks at least once, even when ms is 0.
    do {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the process runs; a return equal to pid means it
        // was reaped, so its status can be had only this once.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        // Waiting through QTest keeps the event loop running between polls.
        QTest::qWait(5);
    } while (clock.elapsed() < ms);
    return -1;
}

// This process adopts the orphans of its descendants while it lives, so a
// test can wait for them.
class AdoptOrphans {
public:
    // Orphaned descendants are reparented to this process rather than to init, so waitpid in this
    // process can reap them.
    AdoptOrphans() { m_ok = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
    // The flag is cleared so later tests run without it.
    ~AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

} // namespace

class TestChildProcess : public QObject {
    Q_OBJECT
private slots:
    void namesReachTheChildAsTheirExactBytes()
    {
        TestFolder dir;
        // A working folder and an argument whose names are not valid UTF-8.
        const std::string folderBytes = encodeNativePath(dir.path()) + "/w\xe9rk";
        QVERIFY(::mkdir(folderBytes.c_str(), 0700) == 0);
        const QString folder = decodeNativePath(folderBytes);
        // Quotes, a glob, a blank and a newline would all be changed by any shell word splitting
        // or text conversion on the way.
        const std::string argBytes = std::string("caf\xe9 \"x\" *.zip\n-y");
        SpawnedProcessLauncher launcher;
        auto child = launcher.create();
        child->setWorkingDirectory(folder);
        // "sh" fills $0, so $1 is the odd argument; printf %s adds no newline, and pwd adds one
        // after the folder.
        child->start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("printf %s \"$1\" > out; pwd >> out"), QStringLiteral("sh"),
                      decodeNativePath(argBytes)});
        QVERIFY(waitForExit(*child, 10000));
        QCOMPARE(child->exitCode(), 0);
        // stdio opens the raw bytes, so no name conversion stands between the child's output and
        // the check.
        FILE* f = std::fopen((folderBytes + "/out").c_str(), "rb");
        QVERIFY(f);
        char buf[512];
        const size_t n = std::fread(buf, 1, sizeof buf, f);
        std::fclose(f);
        QCOMPARE(std::string(buf, n), argBytes + folderBytes + "\n");
    }

    void startFailuresCarryTheirNumbers_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: nothing there
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("folder"); // the working folder, below the test folder
        QTest::addColumn<int>("number");
        QTest::newRow("missing program") << QByteArray() << 0 << QString() << 53;
        QTest::newRow("no run bit") << QByteArray("#!/bin/sh\n") << 0600 << QString() << 70;
        // The exec itself fails: the child must say why to the parent.
        QTest::newRow("not a program") << QByteArray("\x7f"
                                                     "ELF garbage")
                                       << 0700 << QString() << 70;
        QTest::newRow("missing interpreter") << QByteArray("#!/no/such/shell\n") << 0700 << QString() << 53;
        QTest::newRow("missing working folder") << QByteArray("#!/bin/sh\n") << 0700 << QStringLiteral("gone") << 53;
        // Naming "program" as the working folder makes it the program file itself.
        QTest::newRow("working folder is a file")
            << QByteArray("#!/bin/sh\n") << 0700 << QStringLiteral("program") << 70;
    }

    void startFailuresCarryTheirNumbers()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(QString, folder);
        QFETCH(int, number);
        TestFolder dir;
        const QString program = dir.path() + QStringLiteral("/program");
        // With no content no file is written, which is the missing-program case.
        if (!content.isEmpty()) {
            writeTestFile(program, content);
            QVERIFY(::chmod(QFile::encodeName(program).constData(), mode) == 0);
        }
        SpawnedProcessLauncher launcher;
        auto child = launcher.create();
        if (!folder.isEmpty())
            child->setWorkingDirectory(dir.path() + QLatin1Char('/') + folder);
        try {
            child->start(program, {});
            QFAIL("the program must not start");
        } catch (const PlatformError& e) {
            QCOMPARE(e.number(), number);
        }
        // A start that threw still leaves the child in the finished state.
        QVERIFY(child->hasFinished());
        QCOMPARE(childrenOf(::getpid()), QList<pid_t>{}); // a failed start leaves no process behind
    }

    void childStartsWithDefaultSignalHandling()
    {
        TestFolder dir;
        // This process ignores SIGPIPE and blocks SIGUSR1; the child must do neither.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        struct sigaction savedPipe {};
        QVERIFY(::sigaction(SIGPIPE, &ignore, &savedPipe) == 0);
        sigset_t usr1;
        sigemptyset(&usr1);
        sigaddset(&usr1, SIGUSR1);
        sigset_t savedMask;
        QVERIFY(::pthread_sigmask(SIG_BLOCK, &usr1, &savedMask) == 0);

        SpawnedProcessLauncher launcher;
        auto child = launcher.create();
        const QString report = dir.path() + QStringLiteral("/status");
        child->setErrorOutput(report);
        child->start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec grep -E '^Sig(Blk|Ign):' /proc/self/status >&2")});
        // The signal settings are restored before QVERIFY, which returns early on failure and
        // would otherwise leave this process ignoring SIGPIPE and blocking SIGUSR1.
        const bool ended = waitForExit(*child, 10000);
        ::sigaction(SIGPIPE, &savedPipe, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
        QVERIFY(ended);
        // Blocked and ignored signals survive exec, so grep, run by exec from the shell, reports
        // exactly what the child was given; all-zero masks mean nothing is blocked or ignored.
        QCOMPARE(readAll(report), QByteArray("SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n"));
    }

    void errorOutputGoesToItsFile_data()
    {
        QTest::addColumn<QByteArray>("before"); // what the file held; empty: no file
        QTest::newRow("new file") << QByteArray();
        QTest::newRow("longer file emptied first") << QByteArray("an earlier, much longer message\n");
    }

    void errorOutputGoesToItsFile()
    {
        QFETCH(QByteArray, before);
        TestFolder dir;
        const QString file = dir.path() + QStringLiteral("/errors");
        // A longer earlier content makes the check below also show that the file was emptied, not
        // merely overwritten from its start.
        if (!before.isEmpty())
            writeTestFile(file, before);
        SpawnedProcessLauncher launcher;
        auto child = launcher.create();
        child->setWorkingDirectory(dir.path());
        child->setErrorOutput(file);
        child->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo oops >&2; echo out")});
        QVERIFY(waitForExit(*child, 10000));
        QCOMPARE(child->exitCode(), 0);
        QCOMPARE(readAll(file), QByteArray("oops\n")); // standard output stays discarded
        if (before.isEmpty())
            QCOMPARE(fs::permissionsOf(file), 0600u);
        // No other name appears, so standard output, "out", was never written into the working
        // folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"errors"});
    }

    void errorOutputNeverGoesThroughALink()
    {
        TestFolder dir;
        const QString target = dir.path() + QStringLiteral("/target");
        writeTestFile(target, "keep");
        const QString link = dir.path() + QStringLiteral("/errors");
        QVERIFY(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0);
        SpawnedProcessLauncher launcher;
        auto child = launcher.create();
        child->setErrorOutput(link);
        QVERIFY_THROWS_EXCEPTION(PlatformError, child->start(QStringLiteral("/bin/sh"),
                                                             {QStringLiteral("-c"), QStringLiteral("echo oops >&2")}));
        // The start must refuse the link and leave its target as it was.
        QCOMPARE(readAll(target), QByteArray("keep"));
    }

    void closingTheWindowEndsRunningChildren()
    {
        SpawnedProcessLauncher launcher;
        auto child = launcher.create();
        child->start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        // The 50 ms wait failing shows the sleep is still running before the call.
        QVERIFY(!waitForExit(*child, 50));
        endAllChildProcesses();
        QVERIFY(waitForExit(*child, 10000));
    }

    void aChildEndsWhenItsParentIsKilled()
    {
        const AdoptOrphans adopt;
        QVERIFY(adopt.ok());
        int ready[2];
        // Close-on-exec keeps the write end out of the sleep program, so the read below gets
        // end-of-file if the middle process dies before writing.
        QVERIFY(::pipe2(ready, O_CLOEXEC) == 0);
        const pid_t middle = ::fork();
        QVERIFY(middle >= 0);
        if (middle == 0) {
            // The parent in the middle: starts a long child, says so, and
            // waits to be killed.
            ::close(ready[0]);
            try {
                SpawnedProcessLauncher launcher;
                auto child = launcher.create();
                child->start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
                const char byte = 1;
                // _exit leaves the forked copy without running this test program's exit handlers;
                // 3 and 2 tell a failed write from a failed start.
                if (::write(ready[1], &byte, 1) != 1)
                    ::_exit(3);
                for (;;)
                    ::pause();
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        // The read blocks until the middle process has started its child or has ended.
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        // The grandchild is looked up before the kill, while its parent is still the middle
        // process.
        const QList<pid_t> grandchildren = childrenOf(middle);
        ::kill(middle, SIGKILL);
        // Reaping the middle process makes the sleeper an orphan adopted by this process.
        QVERIFY(waitForEnd(middle, 10000) != -1);
        QVERIFY(started);
        QCOMPARE(grandchildren.size(), 1);
        const pid_t sleeper = grandchildren.first();
        // Adopted by this process once its parent is gone; it must be
        // killed with it, not go on for ten minutes.
        const int status = waitForEnd(sleeper, 10000);
        // When it is still alive it is killed here, so the failing test leaves no ten-minute
        // process behind.
        if (status == -1) {
            ::kill(sleeper, SIGKILL);
            waitForEnd(sleeper, 10000);
            QFAIL("the child outlived its killed parent");
        }
        // The sleeper must have ended by SIGKILL, not by exiting on its own.
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGKILL);
    }
};

QTEST_MAIN(TestChildProcess)
#include "tst_child_process.moc"
