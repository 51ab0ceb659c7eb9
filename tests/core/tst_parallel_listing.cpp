// Several archivers at once against one at a time: over a corpus of archives
// of very different sizes (and some that fail), a run with 2 to 4 jobs, in
// the temporary folder or a RAM folder, must give byte for byte the rows, the
// reports and the outcomes of a run of one job, and leave nothing behind. An
// archive that outgrows its room in the RAM folder is extracted again in the
// temporary folder, without a report.
#include "core/listing/listing_run.h"
#include "core/listing/run_folder.h"
#include "engine_fixture.h"
#include "platform/child_process.h"
#include "platform/platform_error.h"
#include "platform/private_folder.h"
#include "platform/system_services.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

using namespace corvane;

namespace {

const char* const CorpusScript = R"PY(
import sys, os, random, zipfile, tarfile, gzip, io
out = sys.argv[1]
rnd = random.Random(7)
def p(n): return os.path.join(out, n)
def mkzip(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(p(name), 'w', compression=method) as z:
        for n, d in entries:
            z.writestr(n, d)
# big: 12 MB of random bytes in a few members and 600 small files.
mkzip('00-big.zip', [('blob/%d.bin' % i, rnd.randbytes(3 << 20)) for i in range(4)] +
      [('many/%02d/f%03d.txt' % (i % 17, i), 'x' * (i % 50)) for i in range(600)], zipfile.ZIP_STORED)
for i in range(8):
    mkzip('%02d-small.zip' % (i + 1), [('s%d/%s.txt' % (i, c), c * i) for c in 'cab'] + [('~skip.txt', 'n')])
mkzip('09-medium.zip', [('m/%04d.dat' % i, rnd.randbytes(2000)) for i in range(300)])
with tarfile.open(p('10-packed.tar.gz'), 'w:gz') as t:
    data = b'tar member'
    ti = tarfile.TarInfo('inner/member.txt'); ti.size = len(data)
    t.addfile(ti, io.BytesIO(data))
open(p('11-not-an-archive.zip'), 'wb').write(b'this is not a zip at all' * 10)
mkzip('12-truncated.zip', [('t/%d.bin' % i, rnd.randbytes(40000)) for i in range(5)], zipfile.ZIP_STORED)
d = open(p('12-truncated.zip'), 'rb').read()
open(p('12-truncated.zip'), 'wb').write(d[:len(d) // 2])
mkzip('13-last.zip', [('end.txt', 'e')])
import lzma, bz2
open(p('14-notes.txt.xz'), 'wb').write(lzma.compress(b'notes' * 100))
open(p('15-data.bz2'), 'wb').write(bz2.compress(b'data' * 100))
)PY";

// 96 MiB of zeros: a small archive that expands far past its room in a RAM
// folder (64 times its size, at least 64 MiB).
const char* const ExpandingScript = R"PY(
import sys, os, zipfile
with zipfile.ZipFile(os.path.join(sys.argv[1], 'expands.zip'), 'w', compression=zipfile.ZIP_DEFLATED) as z:
    with z.open('zeros.bin', 'w') as f:
        block = bytes(1 << 20)
        for _ in range(96):
            f.write(block)
    z.writestr('after.txt', 'a')
)PY";

// Passes every process on to the real launcher and records the folder each
// one was started in, and its command ("command: x" for an extraction,
// "command: l" for a listing).
class RecordingLauncher : public ProcessLauncher {
public:
    class Process : public ChildProcess {
    public:
        Process(std::unique_ptr<ChildProcess> inner, QStringList& folders)
            : m_inner(std::move(inner)), m_folders(folders)
        {
        }
        void setWorkingDirectory(const QString& folder) override
        {
            m_folders << folder;
            m_inner->setWorkingDirectory(folder);
        }
        void setErrorOutput(const QString& file) override { m_inner->setErrorOutput(file); }
        void setStandardOutput(const QString& file) override { m_inner->setStandardOutput(file); }
        void setFileSizeLimit(uint64_t bytes) override { m_inner->setFileSizeLimit(bytes); }
        void start(const QString& program, const QStringList& arguments) override
        {
            m_folders << QStringLiteral("command: ") + arguments.value(0);
            m_inner->start(program, arguments);
        }
        void setFinishedHandler(std::function<void()> handler) override
        {
            m_inner->setFinishedHandler(std::move(handler));
        }
        bool hasFinished() override { return m_inner->hasFinished(); }
        int exitCode() const override { return m_inner->exitCode(); }
        int endingSignal() const override { return m_inner->endingSignal(); }
        void kill() override { m_inner->kill(); }

    private:
        std::unique_ptr<ChildProcess> m_inner;
        QStringList& m_folders;
    };

    std::unique_ptr<ChildProcess> create() override { return std::make_unique<Process>(m_real.create(), folders); }
    QStringList folders;

private:
    SpawnedProcessLauncher m_real;
};

// What a run gave: rows, reports and outcomes, the archivers' folders.
struct RunResult {
    QStringList rows;
    QStringList shown;
    QStringList outcomes;
    QStringList folders;
    QStringList commands;
};

// The entries of a folder whose names mark a run's private folder.
QStringList runFolders(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("corvane-run-*")}, QDir::AllEntries | QDir::Hidden);
}

using TemporaryFolder = TemporaryTemp;

RunResult listWith(const QString& folder, int jobs, const QStringList& ramFolders, bool readIndexes = false)
{
    TemporaryFolder temp;
    RealArchiver real;
    RecordingLauncher launcher;
    SystemFreeSpace space;
    real.fp.platform().processes = &launcher;
    real.fp.platform().freeSpace = &space;
    Engine engine(real.fp.platform());
    engine.run.setJobs(jobs);
    engine.run.setRamScratch(!ramFolders.isEmpty(), ramFolders);
    engine.run.setReadIndexes(readIndexes);
    for (const QString& name : QDir(folder).entryList(QDir::Files, QDir::Name))
        engine.archives.append(folder + QLatin1Char('/') + name);
    engine.archives.append(folder + QStringLiteral("/missing.zip"));
    engine.listAll();

    RunResult r;
    r.rows = engine.rows();
    r.shown = engine.shown;
    for (const ArchiveOutcome& o : engine.outcomes)
        r.outcomes << QStringLiteral("%1 %2 %3").arg(int(o.status)).arg(o.rows).arg(o.reason);
    for (const QString& f : launcher.folders)
        (f.startsWith(QStringLiteral("command: ")) ? r.commands : r.folders) << f;
    // The run folder went with everything in it.
    if (!QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        r.shown << QStringLiteral("left behind: ") + runFolders(temp.path()).join(' ');
    return r;
}

} // namespace

class TestParallelListing : public QObject {
    Q_OBJECT

    QTemporaryDir m_corpus;
    RunResult m_oneAtATime;

    // A RAM folder of this test's own with room for every archive here (2 GiB):
    // as root a tmpfs mounted by the test on a folder it made, else a folder
    // in /dev/shm when that is tmpfs of 2 GiB or more (run folders of other
    // programs, other tests running beside this one, come and go in /dev/shm
    // itself). None: the RAM rows are skipped, for the reason kept here.
    std::unique_ptr<QTemporaryDir> m_ram;
    bool m_ramMounted = false;
    QString m_noRam;
    QStringList ramFolders() const { return m_ram ? QStringList{m_ram->path()} : QStringList{}; }
    QString ramPrefix() const { return m_ram ? m_ram->path() + QLatin1Char('/') : QStringLiteral("/dev/shm/"); }

public:
    // Whatever ended the test, the tmpfs goes before its folder.
    ~TestParallelListing() override
    {
        if (m_ramMounted)
            ::umount2(QFile::encodeName(m_ram->path()).constData(), MNT_DETACH);
    }

private:
    void makeRamFolder()
    {
        if (::geteuid() == 0) {
            auto mountPoint = std::make_unique<QTemporaryDir>();
            if (mountPoint->isValid() && ::mount("tmpfs", QFile::encodeName(mountPoint->path()).constData(), "tmpfs", 0,
                                                 "size=2g,mode=0700") == 0) {
                m_ram = std::move(mountPoint);
                m_ramMounted = true;
                return;
            }
            m_noRam =
                QStringLiteral("no tmpfs could be mounted (%1) and ").arg(QString::fromLocal8Bit(strerror(errno)));
        } else {
            m_noRam = QStringLiteral("not root (a private tmpfs needs root) and ");
        }
        const QString shm = QStringLiteral("/dev/shm");
        SystemFreeSpace space;
        try {
            if (isRamFileSystem(shm) && space.read(shm).totalBytes >= (uint64_t(2) << 30)) {
                m_ram = std::make_unique<QTemporaryDir>(shm + QStringLiteral("/corvane-test-XXXXXX"));
                if (m_ram->isValid())
                    return;
                m_ram.reset();
            }
        } catch (const PlatformError&) {
        }
        m_noRam += QStringLiteral("/dev/shm is not a RAM file system of 2 GiB");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_corpus.isValid());
        makeRamFolder();
        QCOMPARE(runPython(QString::fromUtf8(CorpusScript), {m_corpus.path()}), 0);
        m_oneAtATime = listWith(m_corpus.path(), 1, {});
        // The corpus shows every kind of turn: rows, failures, a report.
        QVERIFY(m_oneAtATime.rows.size() > 900);
        QCOMPARE(m_oneAtATime.outcomes.size(), 17);
        QCOMPARE(m_oneAtATime.shown.last(), QStringLiteral("Done."));
    }

    void sameAsOneAtATime_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("ram");
        QTest::addColumn<bool>("indexes");
        QTest::newRow("2 jobs") << 2 << false << false;
        QTest::newRow("4 jobs") << 4 << false << false;
        QTest::newRow("2 jobs, RAM folder") << 2 << true << false;
        QTest::newRow("3 jobs, RAM folder") << 3 << true << false;
        QTest::newRow("1 job, indexes") << 1 << false << true;
        QTest::newRow("2 jobs, indexes") << 2 << false << true;
    }

    void sameAsOneAtATime()
    {
        QFETCH(int, jobs);
        QFETCH(bool, ram);
        QFETCH(bool, indexes);
        if (ram && ramFolders().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no RAM folder of 2 GiB: ") + m_noRam));
        const RunResult r = listWith(m_corpus.path(), jobs, ram ? ramFolders() : QStringList{}, indexes);
        QCOMPARE(r.rows, m_oneAtATime.rows);
        QCOMPARE(r.shown, m_oneAtATime.shown);
        QCOMPARE(r.outcomes, m_oneAtATime.outcomes);
        if (m_ram)
            QCOMPARE(runFolders(m_ram->path()), QStringList{});
        // Where the archivers ran: all in the RAM folder, or none there.
        for (const QString& f : r.folders)
            QCOMPARE(f.startsWith(ramPrefix()), ram);
        // With indexes: the zips' indexes are read in the process, the
        // single streams listed by the archiver, and only the two archives
        // no index serves are extracted (they fail either way); the file
        // that is no archive goes to extraction at once, as no reader bids
        // for it.
        if (indexes) {
            QCOMPARE(r.commands.count(QStringLiteral("command: l")), 3);
            QCOMPARE(r.commands.count(QStringLiteral("command: x")), 2);
        } else {
            QCOMPARE(r.commands.count(QStringLiteral("command: x")), 16);
        }
    }

    void outgrownRamFolderExtractsAgainInTemporaryFolder()
    {
        if (ramFolders().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no RAM folder of 2 GiB: ") + m_noRam));
        QTemporaryDir folder;
        QCOMPARE(runPython(QString::fromUtf8(ExpandingScript), {folder.path()}), 0);
        const RunResult onDisk = listWith(folder.path(), 1, {});
        const RunResult viaRam = listWith(folder.path(), 2, ramFolders());
        QCOMPARE(onDisk.rows,
                 (QStringList{folder.path() + "/expands.zip/after.txt", folder.path() + "/expands.zip/zeros.bin"}));
        QCOMPARE(viaRam.rows, onDisk.rows);
        QCOMPARE(viaRam.shown, onDisk.shown);
        QCOMPARE(viaRam.outcomes, onDisk.outcomes);
        // The first try in the RAM folder, the second under TEMP.
        QCOMPARE(viaRam.folders.size(), 2);
        QVERIFY(viaRam.folders[0].startsWith(ramPrefix()));
        QVERIFY(!viaRam.folders[1].startsWith(ramPrefix()));
    }

    void cleanupTestCase()
    {
        if (m_ramMounted)
            QCOMPARE(::umount2(QFile::encodeName(m_ram->path()).constData(), MNT_DETACH), 0);
        m_ramMounted = false;
        m_ram.reset();
    }
};

QTEST_GUILESS_MAIN(TestParallelListing)
#include "tst_parallel_listing.moc"
