// The listing run with the real archiver where the system stands in its way:
// a stop signal in the middle of an extraction (ListingRun::abort, which the
// window calls before it ends), and a temporary folder on a file system that
// does not allow running programs (mounted noexec), where the archiver must
// be staged elsewhere. Every run uses private folders (TEMP, the runtime and
// cache folders) that must hold nothing of the run afterwards.
#include "core/archive_list/archive_list_model.h"
#include "core/listing/listing_observer.h"
#include "core/listing/listing_run.h"
#include "core/listing/progress_display.h"
#include "core/report/procedure.h"
#include "core/results/results_store.h"
#include "engine_fixture.h"
#include "fake_platform.h"
#include "platform/native_path.h"
#include "platform/resource_store.h"
#include "platform/system_services.h"
#include "process_watch.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

class TestListingAbortAndNoexec : public QObject {
    Q_OBJECT
private slots:
    void abortDuringExtractionLeavesNothing()
    {
        TestFolder base;
        const QString temp = base.path() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(temp));
        const QString slow = base.path() + QStringLiteral("/zeros.zip");
        const QString small = base.path() + QStringLiteral("/small.zip");
        QVERIFY(writeSlowZip(slow));
        QVERIFY(writeZip(small, {{"a.txt", "a"}, {"inner/b.txt", "b"}}));
        const EnvironmentValue tempValue("TEMP", temp);

        RealEngine engine;
        engine.archives.append(slow);
        engine.archives.append(small);
        QSignalSpy finished(&engine.run, &ListingRun::finished);
        QCOMPARE(engine.run.start(), ListingRun::Start::Started);

        // Stop in the middle of the extraction, as a signal would.
        QElapsedTimer clock;
        clock.start();
        while (archiversInside(temp).isEmpty() && engine.run.isRunning() && clock.elapsed() < 60000)
            QTest::qWait(5);
        const QList<pid_t> archivers = archiversInside(temp);
        QCOMPARE(archivers.size(), 1);
        engine.run.abort();

        QCOMPARE(archiversInside(temp), QList<pid_t>{});
        QCOMPARE(entriesOf(temp), QStringList{});
        // Nothing follows: no walk, no next archive, no "Done.".
        QTest::qWait(300);
        QCOMPARE(engine.started, QStringList{slow});
        QCOMPARE(engine.rows(), QStringList{});
        QCOMPARE(engine.shown, QStringList{});
        QCOMPARE(finished.size(), 0);
        QCOMPARE(entriesOf(temp), QStringList{});
    }

    // TEMP on a noexec file system: the archiver is staged in the first
    // private place that allows running it, and the listing is complete.
    void noexecTemporaryFolderStagesTheArchiverElsewhere_data()
    {
        QTest::addColumn<bool>("runtimePrivate"); // the runtime folder is 0700, else 0755
        QTest::addColumn<QString>("fallback");    // where the archiver must go, below the base folder
        QTest::newRow("runtime folder") << true << QStringLiteral("runtime");
        QTest::newRow("cache folder: runtime folder not private") << false << QStringLiteral("cache/corvane");
    }

    void noexecTemporaryFolderStagesTheArchiverElsewhere()
    {
        QFETCH(bool, runtimePrivate);
        QFETCH(QString, fallback);
        if (::geteuid() != 0)
            QSKIP("mounting a noexec file system needs root");
        TestFolder base;
        const QString mounted = base.path() + QStringLiteral("/noexec");
        if (!base.mountNoexecTmpfs(mounted))
            QSKIP("a tmpfs cannot be mounted here");
        const QString temp = mounted + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(temp));
        const QString runtime = base.path() + QStringLiteral("/runtime");
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), runtimePrivate ? 0700 : 0755) == 0);
        const QString cache = base.path() + QStringLiteral("/cache");
        const QString archives = base.path() + QStringLiteral("/archives");
        QVERIFY(QDir().mkpath(archives));
        const QString small = archives + QStringLiteral("/small.zip");
        QVERIFY(writeZip(small, {{"a.txt", "a"}, {"inner/b.txt", "b"}}));
        const EnvironmentValue tempValue("TEMP", temp);
        const EnvironmentValue runtimeValue("XDG_RUNTIME_DIR", runtime);
        const EnvironmentValue cacheValue("XDG_CACHE_HOME", cache);

        RealEngine engine;
        engine.archives.append(small);
        // While the archiver runs, its program stands in the fallback folder.
        QStringList stagedIn;
        engine.fp.pump.onYield = [&] {
            for (const QString& f : entriesOf(base.path() + QLatin1Char('/') + fallback))
                stagedIn << f;
        };
        engine.listAll();

        QCOMPARE(engine.rows(),
                 (QStringList{small + QStringLiteral("/a.txt"), small + QStringLiteral("/inner/b.txt")}));
        QCOMPARE(engine.shown, QStringList{"Done."});
        QVERIFY2(!stagedIn.filter(QStringLiteral("corvane-run-")).isEmpty(), qPrintable(stagedIn.join(' ')));
        QCOMPARE(entriesOf(temp), QStringList{});
        QCOMPARE(entriesOf(runtime), QStringList{});
        QCOMPARE(entriesOf(base.path() + QStringLiteral("/") + fallback), QStringList{});
    }

    void noPlaceToRunTheArchiverIsReportedOnce()
    {
        if (::geteuid() != 0)
            QSKIP("mounting a noexec file system needs root");
        TestFolder base;
        const QString mounted = base.path() + QStringLiteral("/noexec");
        if (!base.mountNoexecTmpfs(mounted))
            QSKIP("a tmpfs cannot be mounted here");
        const QString temp = mounted + QStringLiteral("/tmp");
        const QString cache = mounted + QStringLiteral("/cache");
        QVERIFY(QDir().mkpath(temp));
        const QString small = base.path() + QStringLiteral("/small.zip");
        QVERIFY(writeZip(small, {{"a.txt", "a"}}));
        const EnvironmentValue tempValue("TEMP", temp);
        const EnvironmentValue runtimeValue("XDG_RUNTIME_DIR", QString());
        const EnvironmentValue cacheValue("XDG_CACHE_HOME", cache);

        RealEngine engine;
        engine.archives.append(small);
        engine.listAll();

        QCOMPARE(engine.rows(), QStringList{});
        QCOMPARE(engine.shown.size(), 2); // one report, then "Done."
        const QString report = engine.shown.first();
        QVERIFY2(report.contains(temp) && report.contains(cache + QStringLiteral("/corvane")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("does not allow running programs")), qPrintable(report));
        QCOMPARE(engine.shown.last(), QStringLiteral("Done."));
        QCOMPARE(entriesOf(temp), QStringList{});
        QCOMPARE(entriesOf(cache + QStringLiteral("/corvane")), QStringList{});
    }
};

QTEST_MAIN(TestListingAbortAndNoexec)
#include "tst_listing_abort_and_noexec.moc"
