// corvane-list killed with SIGKILL in the middle of an extraction: the
// archiver it started must end with it (it would otherwise go on filling the
// disk with no one watching), and the next run must remove the private
// folder the killed run left behind.
#include "platform/native_path.h"
#include "process_watch.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

using namespace corvane;

namespace {

const QString Lister = QStringLiteral(CORVANE_LIST_PROGRAM);

// Ends every archiver still running inside the folder, so a failed check
// leaves nothing running behind.
class ArchiverSweep {
public:
    explicit ArchiverSweep(QString folder) : m_folder(std::move(folder)) {}
    ~ArchiverSweep()
    {
        for (const pid_t pid : archiversInside(m_folder))
            ::kill(pid, SIGKILL);
    }

private:
    QString m_folder;
};

} // namespace

class TestKilledLister : public QObject {
    Q_OBJECT
private slots:
    void archiverEndsWithAKilledLister()
    {
        TestFolder base;
        const QString temp = base.path() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(temp));
        const QString slow = base.path() + QStringLiteral("/zeros.zip");
        const QString small = base.path() + QStringLiteral("/small.zip");
        QVERIFY(writeSlowZip(slow));
        QVERIFY(writeZip(small, {{"inner/file.txt", "x"}}));
        const ArchiverSweep sweep(temp);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), temp);
        QProcess lister;
        lister.setProcessEnvironment(env);
        lister.setStandardOutputFile(QProcess::nullDevice());
        lister.setStandardErrorFile(QProcess::nullDevice());
        // Extracted, not read from its index: the kill must meet a running
        // archiver.
        lister.start(Lister, {QStringLiteral("--extract"), slow});
        QVERIFY(lister.waitForStarted(30000));

        // Its archiver is at work inside the temporary folder.
        QElapsedTimer clock;
        clock.start();
        while (archiversInside(temp).isEmpty() && lister.state() == QProcess::Running && clock.elapsed() < 60000)
            QTest::qWait(5);
        const QList<pid_t> archivers = archiversInside(temp);
        QCOMPARE(archivers.size(), 1);

        // The archiver is held still first: left to itself it could finish
        // its extraction and end on its own. Held, only the kernel's kill on
        // the lister's end can remove it (SIGKILL ends a stopped process).
        QCOMPARE(::kill(archivers.first(), SIGSTOP), 0);
        QCOMPARE(::kill(static_cast<pid_t>(lister.processId()), SIGKILL), 0);
        QVERIFY(lister.waitForFinished(10000));
        QCOMPARE(lister.exitStatus(), QProcess::CrashExit);

        // The kernel ends the archiver with the lister; on a busy machine
        // that can take a moment, but only a fault takes 30 s (a held
        // archiver that outlived the lister stays there for good).
        clock.restart();
        while (!archiversInside(temp).isEmpty() && clock.elapsed() < 30000)
            QTest::qWait(5);
        QCOMPARE(archiversInside(temp), QList<pid_t>{});
        QCOMPARE(entriesOf(temp).filter(QStringLiteral("corvane-run-")).size(), 1); // what the killed run left

        // The next run lists and removes the folder the killed run left.
        QProcess next;
        next.setProcessEnvironment(env);
        next.start(Lister, {small});
        QVERIFY(next.waitForFinished(120000));
        QCOMPARE(next.exitStatus(), QProcess::NormalExit);
        QCOMPARE(next.exitCode(), 0);
        QCOMPARE(next.readAllStandardOutput(), QFile::encodeName(small) + "/inner/file.txt\n");
        QCOMPARE(entriesOf(temp), QStringList{});
    }
};

QTEST_MAIN(TestKilledLister)
#include "tst_killed_lister.moc"
