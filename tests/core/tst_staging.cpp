#include "core/listing/run_folder.h"
#include "fake_platform.h"
#include "platform/file_routines.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/resource_store.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

// A private folder for one test, removed by bytes at the end: names that are
// not valid UTF-8 and folders without permissions, which QTemporaryDir
// leaves behind, go as well. Whatever a test mounted inside goes first.
class TestDir {
public:
    ~TestDir()
    {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            unmount(*it);
        try {
            fs::removeTree(m_dir.path());
        } catch (const PlatformError&) {
        }
    }
    QString path() const { return m_dir.path(); }
    // Mounts a small tmpfs at folder (made here); false when that cannot be done.
    bool mountTmpfs(const QString& folder)
    {
        if (!QDir().mkpath(folder) ||
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=1m,mode=0700") != 0)
            return false;
        m_mounts << folder;
        return true;
    }
    bool unmount(const QString& folder)
    {
        m_mounts.removeAll(folder);
        return ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) == 0;
    }

private:
    QTemporaryDir m_dir;
    QStringList m_mounts;
};

void makeLink(const QString& target, const QString& link)
{
    QVERIFY2(::symlink(target.toLocal8Bit().constData(), link.toLocal8Bit().constData()) == 0, qPrintable(link));
}

QStringList runFolders(const QString& temp)
{
    return QDir(temp).entryList({QStringLiteral("corvane-run-*")}, QDir::Dirs | QDir::Hidden | QDir::System);
}

} // namespace

class TestStaging : public QObject {
    Q_OBJECT
private slots:
    // The scratch folder checks ask fs::isFolder: a folder, or a link to
    // one, is a folder; a file, a dangling link and nothing at all are not,
    // and only fs::exists tells the last two from a file.
    void isFolderAndExists_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("present");
        QTest::newRow("folder") << "" << true << true;
        QTest::newRow("file") << "/file" << false << true;
        QTest::newRow("nothing") << "/missing" << false << false;
        QTest::newRow("link to a folder") << "/to-folder" << true << true;
        QTest::newRow("dangling link") << "/dangling" << false << true;
    }
    void isFolderAndExists()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(bool, present);
        TestDir dir;
        writeTestFile(dir.path() + "/file");
        QVERIFY(QFile::link(dir.path(), dir.path() + "/to-folder"));
        QVERIFY(QFile::link(dir.path() + "/missing", dir.path() + "/dangling"));
        QCOMPARE(fs::isFolder(dir.path() + name), folder);
        QCOMPARE(fs::exists(dir.path() + name), present);
    }

    void removeFolderWithAndWithoutTrailingSeparator_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << QString();
        QTest::newRow("trailing separator") << QStringLiteral("/");
    }

    void removeFolderWithAndWithoutTrailingSeparator()
    {
        QFETCH(QString, suffix);
        TestDir dir;
        const QString victim = dir.path() + "/victim";
        writeTestFile(victim + "/a/b/c.txt");
        writeTestFile(victim + "/.hidden");
        // A read-only file and a folder without any permissions still go.
        QFile::setPermissions(victim + "/a/b/c.txt", QFileDevice::ReadOwner);
        ::chmod(QFile::encodeName(victim + "/a").constData(), 0);
        // A name that is not valid UTF-8 goes as well.
        const std::string odd = encodeNativePath(victim) + "/bad\xff\xfe"
                                                           "name";
        QVERIFY(::close(::open(odd.c_str(), O_CREAT | O_WRONLY, 0600)) == 0);
        removeFolder(victim + suffix);
        QVERIFY(!QFileInfo::exists(victim));
        QVERIFY(QFileInfo::exists(dir.path()));
        removeFolder(dir.path() + "/never-there"); // a missing folder is no failure
    }

    void removalDeletesLinksNotTheirTargets()
    {
        TestDir dir;
        const QString canary = dir.path() + "/canary";
        writeTestFile(canary + "/keep.txt", "precious");
        writeTestFile(dir.path() + "/victim/x.txt");
        makeLink(canary, dir.path() + "/victim/to-folder");
        makeLink(canary + "/keep.txt", dir.path() + "/victim/to-file");
        makeLink(dir.path() + "/victim", dir.path() + "/victim/loop");
        removeFolder(dir.path() + "/victim");
        QVERIFY(!QFileInfo::exists(dir.path() + "/victim"));
        QCOMPARE(readAll(canary + "/keep.txt"), QByteArray("precious"));

        // A link given as the folder itself: the link goes, the target stays.
        makeLink(canary, dir.path() + "/alias");
        removeFolder(dir.path() + "/alias/");
        QVERIFY(!QFileInfo(dir.path() + "/alias").isSymLink());
        QCOMPARE(readAll(canary + "/keep.txt"), QByteArray("precious"));
    }

    void writeNeverGoesThroughAnExistingName()
    {
        TestDir dir;
        FakeEventPump pump;
        const QString target = dir.path() + "/target";
        writeTestFile(target, "original");
        makeLink(target, dir.path() + "/planted");
        writeBytesToNewFile(pump, "attack", dir.path() + "/planted"); // present: left alone
        QCOMPARE(readAll(target), QByteArray("original"));
        QVERIFY_THROWS_EXCEPTION(PlatformError, fs::writeNewFile(dir.path() + "/planted", "attack", 0600));
        QCOMPARE(readAll(target), QByteArray("original"));
        QCOMPARE(pump.yields, 1LL);
        writeBytesToNewFile(pump, "fresh", dir.path() + "/new");
        QCOMPARE(readAll(dir.path() + "/new"), QByteArray("fresh"));
    }

    void deleteFileQuietlyForcesAndNeverFails()
    {
        TestDir dir;
        FakeEventPump pump;
        writeTestFile(dir.path() + "/ro/7z", "x");
        QFile::setPermissions(dir.path() + "/ro/7z", QFileDevice::ReadOwner);
        ::chmod(QFile::encodeName(dir.path() + "/ro").constData(), 0500);
        deleteFileQuietly(pump, dir.path() + "/ro/7z");
        QVERIFY(!QFileInfo::exists(dir.path() + "/ro/7z"));
        deleteFileQuietly(pump, dir.path() + "/ro/missing"); // no failure escapes
        QCOMPARE(pump.yields, 2LL);
    }

    void embeddedArchiverIsCarriedByteForByte()
    {
        EmbeddedResourceStore store;
        // The files the build embedded (its CORVANE_7Z_LIBRARY and
        // CORVANE_7Z_PROGRAM), wherever they came from.
        QCOMPARE(store.load(CarriedFile::ArchiverLibrary), readAll(QStringLiteral(CORVANE_EMBEDDED_7Z_LIBRARY)));
        QCOMPARE(store.load(CarriedFile::ArchiverProgram), readAll(QStringLiteral(CORVANE_EMBEDDED_7Z_PROGRAM)));
    }

    void stagedArchiverRunsFromItsPrivateFolder()
    {
        TestDir temp;
        FakeEventPump pump;
        EmbeddedResourceStore store;
        RunFolder run = RunFolder::create(temp.path());
        QVERIFY(run.path().startsWith(temp.path() + "/corvane-run-"));
        QCOMPARE(fs::permissionsOf(run.path()), 0700u);
        stageArchiverLibrary(pump, store, run);
        stageArchiverProgram(pump, store, run);
        QCOMPARE(fs::permissionsOf(run.archiverProgramPath()), 0700u);
        QCOMPARE(fs::permissionsOf(run.archiverLibraryPath()), 0600u);
        QProcess p;
        p.start(run.archiverProgramPath(), {QStringLiteral("i")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(p.readAllStandardOutput().contains("Formats:")); // the library was loaded
        const QString path = run.path();
        run.release();
        QVERIFY(!QFileInfo::exists(path));
    }

    void plantedFilesAreNeverRunOrWrittenThrough()
    {
        TestDir temp;
        TestDir outside;
        FakeEventPump pump;
        EmbeddedResourceStore store;
        const QString marker = outside.path() + "/ran";
        const QByteArray evil = "#!/bin/sh\ntouch '" + marker.toLocal8Bit() + "'\n";
        // Files planted at fixed names in the shared temporary folder.
        writeTestFile(temp.path() + "/7z", evil);
        writeTestFile(temp.path() + "/7z.so", "not a library");
        QFile::setPermissions(temp.path() + "/7z", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        makeLink(outside.path(), temp.path() + "/tempUnzip");
        // A look-alike private folder that someone prepared, without a lock.
        writeTestFile(temp.path() + "/corvane-run-planted/7z", evil);

        RunFolder run = RunFolder::create(temp.path());
        QVERIFY(!run.path().endsWith("planted"));
        stageArchiverLibrary(pump, store, run);
        stageArchiverProgram(pump, store, run);
        QCOMPARE(readAll(run.archiverProgramPath()), store.load(CarriedFile::ArchiverProgram));
        QProcess p;
        p.start(run.archiverProgramPath(), {QStringLiteral("i")});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(!QFileInfo::exists(marker));
        QCOMPARE(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});
    }

    void aFileSwappedInBeforeTheCheckIsRefused()
    {
        TestDir temp;
        FakeEventPump pump;
        EmbeddedResourceStore store;
        RunFolder run = RunFolder::create(temp.path());
        writeTestFile(run.archiverProgramPath(), "something else");
        QVERIFY_THROWS_EXCEPTION(PlatformError, stageArchiverProgram(pump, store, run));
    }

    void staleFoldersGoLiveOnesStay()
    {
        TestDir temp;
        RunFolder live = RunFolder::create(temp.path());
        writeTestFile(live.scratchFolder() + "/in-use.txt");

        // An interrupted run: its lock file is there but no process holds it.
        const QString stale = temp.path() + "/corvane-run-stale1";
        writeTestFile(stale + "/lock", "");
        writeTestFile(stale + "/tempUnzip/leftover/a.txt");
        writeTestFile(stale + "/7z", "old");
        // Something of another program with a similar name stays as well.
        writeTestFile(temp.path() + "/corvane-other/file");

        RunFolder next = RunFolder::create(temp.path());
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(QFileInfo::exists(live.scratchFolder() + "/in-use.txt"));
        QVERIFY(QFileInfo::exists(temp.path() + "/corvane-other/file"));
        QCOMPARE(runFolders(temp.path()).size(), 2);
        next.release();
        live.release();
        QCOMPARE(runFolders(temp.path()), QStringList{});
    }

    void foldersWithoutALockAreOnlyRemovedWhenEmpty()
    {
        TestDir temp;
        // A run that died before taking its lock leaves an empty folder; a
        // folder of the user's that merely looks like one keeps its files.
        const QString emptyOne = temp.path() + "/corvane-run-dead01";
        const QString usersOwn = temp.path() + "/corvane-run-mydata";
        QDir().mkpath(emptyOne);
        writeTestFile(usersOwn + "/precious.txt", "keep me");
        const QString longer = temp.path() + "/corvane-run-notes-2024";
        writeTestFile(longer + "/lock", "");
        for (const QString& f : {emptyOne, usersOwn, longer}) {
            struct timespec old[2] = {{1000, 0}, {1000, 0}};
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(f).constData(), old, 0) == 0);
        }
        QCOMPARE(RunFolder::removeStale(temp.path()), 1);
        QVERIFY(!QFileInfo::exists(emptyOne));
        QCOMPARE(readAll(usersOwn + "/precious.txt"), QByteArray("keep me"));
        QVERIFY(QFileInfo::exists(longer + "/lock")); // not a name a run ever gets
    }

    void aRelativeTemporaryFolderIsMadeAbsolute()
    {
        TestDir base;
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(base.path()));
        QDir().mkpath(QStringLiteral("reltmp"));
        RunFolder run = RunFolder::create(QStringLiteral("reltmp"));
        QVERIFY(run.path().startsWith(base.path() + "/reltmp/corvane-run-"));
        QDir::setCurrent(saved);
        QVERIFY(QFileInfo(run.archiverProgramPath()).path().startsWith('/'));
    }

    void aFailedRemovalLeavesNoHandleOpen()
    {
        TestDir dir;
        QString deep = dir.path() + "/victim";
        for (int i = 0; i < 200; ++i)
            deep += "/d";
        writeTestFile(deep + "/leaf.txt");
        const auto openHandles = [] {
            return QDir(QStringLiteral("/proc/self/fd"))
                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                .size();
        };
        const qsizetype before = openHandles();
        // Too few handles even for the few the removal keeps open at once,
        // whatever the depth: it fails on the way down.
        struct rlimit saved {};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &saved) == 0);
        struct rlimit tight = saved;
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        tight.rlim_cur = static_cast<rlim_t>(lowestFree + 2);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
        bool failed = false;
        try {
            removeFolder(dir.path() + "/victim");
        } catch (const PlatformError&) {
            failed = true;
        }
        ::setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY(failed);
        QCOMPARE(openHandles(), before); // every level closed its handle
        removeFolder(dir.path() + "/victim");
        QVERIFY(!QFileInfo::exists(dir.path() + "/victim"));
    }

    void aLiveRunInAnotherProcessIsLeftAlone()
    {
        TestDir temp;
        const QString other = temp.path() + "/corvane-run-othrwn";
        QDir().mkpath(other);
        writeTestFile(other + "/lock", "");
        // Another process holds the lock, as another Corvane window would
        // (one process, so killing it leaves nothing running).
        QProcess holder;
        holder.start(QStringLiteral("python3"), {QStringLiteral("-c"),
                                                 QStringLiteral("import fcntl, sys, time\n"
                                                                "f = open(sys.argv[1])\n"
                                                                "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                                                "print('held', flush=True)\n"
                                                                "time.sleep(60)\n"),
                                                 other + "/lock"});
        while (!holder.canReadLine() && holder.waitForReadyRead(30000)) {
        }
        QCOMPARE(holder.readLine(), QByteArray("held\n"));
        QCOMPARE(RunFolder::removeStale(temp.path()), 0);
        QVERIFY(QFileInfo::exists(other));
        holder.kill();
        holder.waitForFinished();
        QCOMPARE(RunFolder::removeStale(temp.path()), 1);
        QVERIFY(!QFileInfo::exists(other));
    }

    // A clean-up that cannot finish (here a mount point inside the scratch
    // folder, which no removal can take away) keeps the lock file, so the
    // folder is still known as a run folder and the next clean-up removes it.
    void anInterruptedCleanUpKeepsTheLock()
    {
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        TestDir base;
        // The temporary folder on a tmpfs of its own, which lists the newest
        // name first: the lock, made last, comes before the scratch folder.
        const QString temp = base.path() + "/tmp";
        if (!base.mountTmpfs(temp))
            QSKIP("a tmpfs cannot be mounted here");
        const QString stale = temp + "/corvane-run-stale2";
        writeTestFile(stale + "/tempUnzip/a.txt");
        const QString busy = stale + "/tempUnzip/busy";
        QVERIFY(base.mountTmpfs(busy));
        writeTestFile(busy + "/inside.txt");
        writeTestFile(stale + "/7z", "old");
        writeTestFile(stale + "/lock", "");

        QCOMPARE(RunFolder::removeStale(temp), 0);
        QVERIFY(QFileInfo::exists(busy));
        QVERIFY(QFileInfo(stale + "/lock").isFile());

        QVERIFY(base.unmount(busy));
        QCOMPARE(RunFolder::removeStale(temp), 1);
        QCOMPARE(runFolders(temp), QStringList{});
    }

    // Where the archiver goes when the temporary folder does not allow
    // running programs: the runtime folder only when it is the user's own
    // real folder with mode 0700; the cache folder's "corvane" after it.
    void runtimeFolderIsUsedOnlyWhenPrivate_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("usable");
        QTest::newRow("private") << "private" << true;
        QTest::newRow("readable by others") << "0755" << false;
        QTest::newRow("group may enter") << "0710" << false;
        QTest::newRow("another user's") << "foreign" << false;
        QTest::newRow("a link to a private folder") << "link" << false;
        QTest::newRow("relative") << "relative" << false;
        QTest::newRow("missing") << "missing" << false;
    }

    void runtimeFolderIsUsedOnlyWhenPrivate()
    {
        QFETCH(QString, kind);
        QFETCH(bool, usable);
        TestDir base;
        const QString priv = base.path() + "/private";
        QVERIFY(QDir().mkpath(priv));
        QVERIFY(::chmod(QFile::encodeName(priv).constData(), 0700) == 0);
        QString runtime = priv;
        if (kind == "0755" || kind == "0710") {
            QVERIFY(::chmod(QFile::encodeName(priv).constData(), kind.toUInt(nullptr, 8)) == 0);
        } else if (kind == "foreign") {
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QVERIFY(::chown(QFile::encodeName(priv).constData(), 65534, 65534) == 0);
        } else if (kind == "link") {
            runtime = base.path() + "/link";
            makeLink(priv, runtime);
        } else if (kind == "relative") {
            runtime = "private";
        } else if (kind == "missing") {
            runtime = base.path() + "/missing";
        }
        const EnvironmentValue runtimeValue("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const EnvironmentValue cacheValue("XDG_CACHE_HOME", QFile::encodeName(base.path() + "/cache"));
        const std::vector<ProgramFolderCandidate> candidates = programFolderCandidates();
        QCOMPARE(candidates.size(), size_t(2));
        QCOMPARE(candidates[0].folder, runtime);
        QCOMPARE(candidates[0].refusal.isEmpty(), usable);
        QVERIFY(!candidates[0].madeByUs);
        QCOMPARE(candidates[1].folder, base.path() + "/cache/corvane");
        QCOMPARE(candidates[1].refusal, QString());
        QVERIFY(candidates[1].madeByUs);
    }

    void cacheFolderFollowsTheUsersSettings_data()
    {
        QTest::addColumn<QByteArray>("xdgCache"); // null: unset
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("folder"); // empty: refused
        QTest::newRow("XDG_CACHE_HOME") << QByteArray("/c/cache") << QByteArray("/h") << "/c/cache/corvane";
        QTest::newRow("unset: HOME") << QByteArray() << QByteArray("/h") << "/h/.cache/corvane";
        QTest::newRow("relative: HOME") << QByteArray("cache") << QByteArray("/h") << "/h/.cache/corvane";
        QTest::newRow("neither") << QByteArray() << QByteArray("h") << QString();
    }

    void cacheFolderFollowsTheUsersSettings()
    {
        QFETCH(QByteArray, xdgCache);
        QFETCH(QByteArray, home);
        QFETCH(QString, folder);
        const EnvironmentValue runtimeValue("XDG_RUNTIME_DIR", QByteArray());
        const EnvironmentValue cacheValue("XDG_CACHE_HOME", xdgCache);
        const EnvironmentValue homeValue("HOME", home);
        const std::vector<ProgramFolderCandidate> candidates = programFolderCandidates();
        QCOMPARE(candidates.size(), size_t(1)); // no runtime folder
        QCOMPARE(candidates[0].folder, folder);
        QCOMPARE(candidates[0].refusal.isEmpty(), !folder.isEmpty());
    }

    void temporaryFolderFollowsTemp()
    {
        const QByteArray saved = qgetenv("TEMP");
        qputenv("TEMP", "/some/where");
        QCOMPARE(fs::temporaryFolder(), QStringLiteral("/some/where"));
        qputenv("TEMP", "");
        QCOMPARE(fs::temporaryFolder(), QDir::tempPath()); // never the root
        if (saved.isNull())
            qunsetenv("TEMP");
        else
            qputenv("TEMP", saved);
    }

    void nativeNamesRoundTrip()
    {
        const std::string raw = std::string("caf\xc3\xa9-") + "\xff\xfe" + "-\xe2\x82" + "x";
        const QString shown = decodeNativePath(raw);
        QVERIFY(shown.startsWith(QStringLiteral("café-")));
        QCOMPARE(encodeNativePath(shown), raw);
        QCOMPARE(encodeNativePath(QStringLiteral("plain/ü/😀")), std::string("plain/\xc3\xbc/\xf0\x9f\x98\x80"));
    }
};

QTEST_MAIN(TestStaging)
#include "tst_staging.moc"
