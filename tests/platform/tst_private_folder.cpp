// Private folders: made fresh and owner-only, locked while in use, removed
// with their lock file last; and what the file system that holds a folder
// allows.
#include "platform/platform_error.h"
#include "platform/private_folder.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

// A folder for one test; whatever a test mounted inside goes first.
class TestDir {
public:
    ~TestDir()
    {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            unmount(*it);
    }
    QString path() const { return m_dir.path(); }
    // Mounts a small tmpfs at folder (made here); false when that cannot be done.
    bool mountTmpfs(const QString& folder, unsigned long flags = 0)
    {
        if (!QDir().mkpath(folder) ||
            ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", flags, "size=1m,mode=0700") != 0)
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

} // namespace

class TestPrivateFolder : public QObject {
    Q_OBJECT
private slots:
    // Each folder is new, named by the prefix and six letters or digits,
    // and has mode 0700 whatever the umask.
    void madeFreshAndOwnerOnly()
    {
        TestDir parent;
        const mode_t savedMask = ::umask(0);
        const QString a = makePrivateFolder(parent.path(), QStringLiteral("p-"));
        ::umask(savedMask);
        const QString b = makePrivateFolder(parent.path(), QStringLiteral("p-"));
        QVERIFY(a != b);
        for (const QString& f : {a, b}) {
            QCOMPARE(QFileInfo(f).path(), parent.path());
            QVERIFY(QRegularExpression(QStringLiteral("^p-[A-Za-z0-9]{6}$")).match(QFileInfo(f).fileName()).hasMatch());
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(f).constData(), &st), 0);
            QVERIFY(S_ISDIR(st.st_mode));
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
        }
        bool failed = false;
        try {
            makePrivateFolder(parent.path() + QStringLiteral("/missing"), QStringLiteral("p-"));
        } catch (const PlatformError&) {
            failed = true;
        }
        QVERIFY(failed);
    }

    // The lock a folder's maker holds keeps a clean-up out; once it is
    // dropped, a clean-up takes it, and a folder without a lock file says so.
    void theLockTellsAFolderInUse()
    {
        TestDir parent;
        const QString folder = makePrivateFolder(parent.path(), QStringLiteral("p-"));
        UniqueFd taken;
        QCOMPARE(takeFolderLock(folder, taken), FolderLock::Missing);
        {
            UniqueFd held = lockPrivateFolder(folder);
            QVERIFY(held.isValid());
            QVERIFY(QFileInfo(folder + QStringLiteral("/lock")).isFile());
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/lock.new")));
            QCOMPARE(takeFolderLock(folder, taken), FolderLock::Held);
            QVERIFY(!taken.isValid());
            // A second lock of the same folder is refused.
            bool refused = false;
            try {
                lockPrivateFolder(folder);
            } catch (const PlatformError&) {
                refused = true;
            }
            QVERIFY(refused);
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/lock.new")));
        }
        QCOMPARE(takeFolderLock(folder, taken), FolderLock::Taken);
        QVERIFY(taken.isValid());
        // Held now by the clean-up: nobody else takes it.
        UniqueFd other;
        QCOMPARE(takeFolderLock(folder, other), FolderLock::Held);
    }

    // A lock file that is not a plain file (a folder, a link) is never
    // taken as a lock.
    void aLockThatIsNoFileIsNotTaken()
    {
        TestDir parent;
        const QString asFolder = makePrivateFolder(parent.path(), QStringLiteral("p-"));
        QVERIFY(QDir().mkdir(asFolder + QStringLiteral("/lock")));
        const QString asLink = makePrivateFolder(parent.path(), QStringLiteral("p-"));
        writeTestFile(parent.path() + QStringLiteral("/elsewhere"));
        QVERIFY(QFile::link(parent.path() + QStringLiteral("/elsewhere"), asLink + QStringLiteral("/lock")));
        UniqueFd lock;
        QVERIFY(takeFolderLock(asFolder, lock) != FolderLock::Taken);
        QVERIFY(takeFolderLock(asLink, lock) != FolderLock::Taken);
        QVERIFY(!lock.isValid());
    }

    // Everything goes, the lock file last; a folder that cannot be emptied
    // keeps its lock file.
    void removedWithTheLockLast()
    {
        TestDir parent;
        const QString folder = makePrivateFolder(parent.path(), QStringLiteral("p-"));
        UniqueFd lock = lockPrivateFolder(folder);
        writeTestFile(folder + QStringLiteral("/7z"));
        writeTestFile(folder + QStringLiteral("/tempUnzip/a/b.txt"));
        removePrivateFolder(folder);
        QVERIFY(!QFileInfo::exists(folder));

        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        const QString busy = makePrivateFolder(parent.path(), QStringLiteral("p-"));
        UniqueFd busyLock = lockPrivateFolder(busy);
        writeTestFile(busy + QStringLiteral("/file"));
        if (!parent.mountTmpfs(busy + QStringLiteral("/mounted")))
            QSKIP("a tmpfs cannot be mounted here");
        bool failed = false;
        try {
            removePrivateFolder(busy);
        } catch (const PlatformError&) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(QFileInfo(busy + QStringLiteral("/lock")).isFile());
        QVERIFY(parent.unmount(busy + QStringLiteral("/mounted")));
        removePrivateFolder(busy);
        QVERIFY(!QFileInfo::exists(busy));
    }

    // What the file system of a folder is: a tmpfs is a RAM file system,
    // and one mounted noexec allows no programs to run.
    void fileSystemKinds()
    {
        TestDir parent;
        QVERIFY(allowsRunningPrograms(parent.path() + QStringLiteral("/missing"))); // unknown: not refused
        QVERIFY(!isRamFileSystem(parent.path() + QStringLiteral("/missing")));
        if (::geteuid() != 0)
            QSKIP("mounting needs root");
        const QString ram = parent.path() + QStringLiteral("/ram");
        const QString noexec = parent.path() + QStringLiteral("/noexec");
        if (!parent.mountTmpfs(ram) || !parent.mountTmpfs(noexec, MS_NOEXEC))
            QSKIP("a tmpfs cannot be mounted here");
        QVERIFY(isRamFileSystem(ram));
        QVERIFY(allowsRunningPrograms(ram));
        QVERIFY(isRamFileSystem(noexec));
        QVERIFY(!allowsRunningPrograms(noexec));
        QVERIFY(parent.unmount(ram));
        // The same folder, no longer a mount point: its parent's file system.
        QCOMPARE(isRamFileSystem(ram), isRamFileSystem(parent.path()));
    }
};

QTEST_GUILESS_MAIN(TestPrivateFolder)
#include "tst_private_folder.moc"
