// The listing run end to end, without a window: a recording observer, error
// sink and progress display stand where the window's would. The archive tests
// run the 7-Zip that the program carries on real archives made here (Python's
// zipfile and tarfile) or kept as tiny files under tests/fixtures/; the tests
// of the run's own steps (progress, re-entry, clearing, a growing list) script
// the archiver.
// Every run uses a private temporary folder (TEMP) that must hold nothing
// of the run afterwards, and a canary folder beside it that must not change.
#include "core/archive_list/archive_list_model.h"
#include "core/listing/archiver_command.h"
#include "core/listing/listing_observer.h"
#include "core/listing/listing_run.h"
#include "core/listing/progress_display.h"
#include "core/listing/run_folder.h"
#include "core/listing/run_messages.h"
#include "core/report/procedure.h"
#include "core/results/results_store.h"
#include "engine_fixture.h"
#include "fake_platform.h"
#include "platform/native_path.h"
#include "platform/resource_store.h"
#include "platform/system_services.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

// Python that makeFixtures runs with the archives folder and the canary folder as its two
// arguments. It writes ordinary zips, zips whose entries climb out with "../" or an absolute path,
// zips and a tar whose links point at the canary with files placed through them, a zip of awkward
// entry names, and a stored five-file zip. It also writes a copy cut to its first len * 6 // 10
// bytes (600 of 1000), a copy whose central directory is overwritten with 0x55 bytes, an empty
// file, a non-archive, a tar.gz, and one-entry zips under awkward archive names.
const char* const FixtureScript = R"PY(
import sys, os, io, zipfile, tarfile, stat
out, canary = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
def p(n): return os.path.join(out, n)
def link(name, target):
    zi = zipfile.ZipInfo(name)
    zi.create_system = 3
    zi.external_attr = (stat.S_IFLNK | 0o777) << 16
    return (zi, target)
def mkzip(name, entries):
    with zipfile.ZipFile(p(name), 'w') as z:
        for n, d in entries:
            z.writestr(n, d)
mkzip('one.zip', [('readme.txt', 'r'), ('~tmp.txt', 't'), ('docs/a.txt', 'a'), ('docs/img/b.png', 'b'),
                  ('src/c.c', 'c'), ('~dir/inside.txt', 'i'), ('~dir/~no.txt', 'n'), ('empty/', ''),
                  ('Makefile', 'm')])
mkzip('two.zip', [('top.txt', 't'), ('nested/deep/deeper/file.txt', 'f'), ('nested/x.txt', 'x')])
mkzip('dotdot.zip', [('../escape.txt', 'a'), ('../../escape2.txt', 'b'), ('/abs/escape3.txt', 'c'),
                     ('a/../../escape4.txt', 'e'), ('ok/inner.txt', 'd')])
mkzip('link-abs.zip', [link('out', canary), ('out/planted.txt', 'X')])
mkzip('link-rel.zip', [link('out', '../../../canary'), ('out/planted.txt', 'X')])
mkzip('link-ancestor.zip', [link('d/dd', '/d'), link('d/up', '..'), ('d/f.txt', 'f')])
t = tarfile.open(p('links.tar'), 'w')
def add(name, typ=tarfile.REGTYPE, data=b'', linkname=''):
    ti = tarfile.TarInfo(name)
    ti.type = typ
    ti.linkname = linkname
    ti.size = len(data)
    t.addfile(ti, io.BytesIO(data) if data else None)
add('abs', tarfile.SYMTYPE, linkname=canary)
add('abs/planted.txt', data=b'X')
add('rel', tarfile.SYMTYPE, linkname='../../../canary')
add('rel/planted.txt', data=b'Y')
add('hard', tarfile.LNKTYPE, linkname=canary + '/keep.txt')
add('hard', data=b'overwrite')
t.close()
with zipfile.ZipFile(p('names.zip'), 'w') as z:
    for n in ['q"uote.txt', '-dash.txt', 'st*ar.txt', 'que?ry.txt', 'new\nline.txt', 'dir?x/in.txt', 'badXXname.txt']:
        z.writestr(n, 'n')
d = open(p('names.zip'), 'rb').read().replace(b'badXXname', b'bad\xff\xfename')
open(p('names.zip'), 'wb').write(d)
with zipfile.ZipFile(p('full.zip'), 'w', compression=zipfile.ZIP_STORED) as z:
    for i in range(5):
        zi = zipfile.ZipInfo('f%d.txt' % i, date_time=(2020, 1, 1, 0, 0, 0))
        z.writestr(zi, ('content %d ' % i) * 50)
d = open(p('full.zip'), 'rb').read()
open(p('truncated.zip'), 'wb').write(d[:len(d) * 6 // 10])
c = bytearray(d)
cd = d.rfind(b'PK\x01\x02')
for j in range(cd, len(d)):
    c[j] = 0x55
open(p('corrupt.zip'), 'wb').write(bytes(c))
open(p('empty.zip'), 'wb').write(b'')
open(p('notarchive.zip'), 'wb').write(b'hello, this is not an archive\n' * 10)
t = tarfile.open(p('sample.tar.gz'), 'w:gz')
for n in ['t/one.txt', 'two.txt']:
    ti = tarfile.TarInfo(n)
    ti.size = 1
    t.addfile(ti, io.BytesIO(b'x'))
t.close()
names = ['-lead.zip', '*star.zip', '?q.zip', 'dq"uote.zip', 'bl ank.zip', 'xstar.zip', 'aq.zip', '@list.zip']
for i, n in enumerate(names):
    mkzip(n, [('from-%d.txt' % i, 'x')])
)PY";

// The kept fixtures live in the source tree. The build's source folder is joined to the suffix at
// compile time, so the path does not depend on the folder the test runs in.
QString fixtureFolder()
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures");
}

// A map of everything below a folder: relative path -> kind and content.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    // Keys are paths below the folder, each with its leading "/". A folder "/b/canary" and an
    // entry "/b/canary/inner/deep.txt" give "/inner/deep.txt". Two snapshots compare equal only if
    // names, kinds, link targets and contents all match.
    QMap<QString, QByteArray> out;
    // Hidden and system entries are included, so nothing planted by a run escapes the comparison.
    // Without FollowSymlinks the iterator does not descend into linked folders, so a link is
    // recorded by its target and not walked.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray what;
        // Links are tested first because isDir() and reading a file follow the link. A link to a
        // folder would otherwise be recorded as a folder, and a link to a file by that file's
        // content.
        if (info.isSymLink()) {
            what = "link:" + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            what = "folder";
        } else {
            QFile f(path);
            // A file that cannot be opened is still recorded, so it shows in both snapshots and
            // does not silently drop out of one.
            what = f.open(QIODevice::ReadOnly) ? "file:" + f.readAll() : QByteArray("unreadable");
        }
        // mid() cuts the folder's own path from the front, so snapshots of folders in different
        // places can still be compared by their contents.
        out.insert(path.mid(folder.size()), what);
    }
    return out;
}

// One test's world: a base folder with the temporary folder, a canary folder
// beside it and the archives; TEMP points at the temporary folder.
class World {
public:
    // The two canary files are written and snapshotted before any archive exists, so checkClean
    // compares against the canary as it was when the test began.
    World()
    {
        temp = base.path() + QStringLiteral("/tmp");
        canary = base.path() + QStringLiteral("/canary");
        archives = base.path() + QStringLiteral("/archives");
        QDir().mkpath(temp);
        QDir().mkpath(archives);
        writeTestFile(canary + QStringLiteral("/keep.txt"), "keep");
        writeTestFile(canary + QStringLiteral("/inner/deep.txt"), "deep");
        // The earlier TEMP is kept and put back by the destructor, so tests that point TEMP at
        // other folders part way through still end with the value they found.
        m_oldTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp));
        m_canary = snapshot(canary);
    }
    ~World() { qputenv("TEMP", m_oldTemp); }

    void makeFixtures()
    {
        // The script gets the archives and canary folders as sys.argv[1] and sys.argv[2]. Its
        // links aim at the canary, so any extraction that followed them would change the canary's
        // snapshot.
        QCOMPARE(runPython(QString::fromUtf8(FixtureScript), {archives, canary}), 0);
        // Only plain files of the fixture folder are copied, without subfolders, beside the
        // generated archives. QFile::copy does not overwrite, so a name that the script also
        // writes would fail this check.
        for (const QString& name : QDir(fixtureFolder()).entryList(QDir::Files))
            QVERIFY(QFile::copy(fixtureFolder() + QLatin1Char('/') + name, archives + QLatin1Char('/') + name));
    }

    // Every archive of a test, generated, copied or scripted, is addressed through this folder.
    QString archive(const QString& name) const { return archives + QLatin1Char('/') + name; }

    // An archive for a scripted archiver: an empty regular file (only regular
    // files are given to the archiver).
    QString scripted(const QString& name) const
    {
        // The file is written only when missing, so asking again for a name already used returns
        // the same path and leaves the file alone. The full-disk test uses this to rebuild the
        // first archive's path for its message check.
        const QString path = archive(name);
        if (!QFileInfo::exists(path))
            writeTestFile(path, QByteArray());
        return path;
    }

    // Rows written as "/a/<archive>/<inner>" for the scripted archives.
    QStringList scriptedRows(const QStringList& rows) const
    {
        QStringList out;
        for (const QString& row : rows)
            out << archives + row.mid(2);
        return out;
    }

    // Nothing of the run is left, nothing beside it has changed.
    void checkClean() const
    {
        // The temporary folder must be empty, hidden entries included, which shows that the run
        // removed its private folder and everything in it.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        // The canary must equal its snapshot taken at construction. Any file planted through a
        // link, or any overwritten content, would differ.
        QCOMPARE(snapshot(canary), m_canary);
        // The base folder must still hold exactly its three folders, so nothing was written beside
        // them. An entry that climbed out of the temporary folder would show up here.
        QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"archives", "canary", "tmp"}));
    }

    QTemporaryDir base;
    QString temp;
    QString canary;
    QString archives;

private:
    QByteArray m_oldTemp;
    QMap<QString, QByteArray> m_canary;
};

QStringList rows(const Engine& engine)
{
    // A one-line wrapper, so that every check reads the rows the same way.
    return engine.rows();
}

// A scripted archiver that "extracts" one file named after the archive.
void extractOneFilePerArchive(FakeProcessLauncher& launcher)
{
    // The scratch folder comes from scratchOf for these arguments. The archive is the last
    // argument, so "/x/one.zip" gives "one.zip.txt" in the scratch folder and a row ending in
    // "one.zip/one.zip.txt".
    launcher.onStart = [&launcher](const QString&, const QStringList& arguments) {
        const QString scratch = scratchOf(launcher, arguments);
        const QString name = QFileInfo(arguments.last()).fileName();
        writeTestFile(scratch + QStringLiteral("/") + name + QStringLiteral(".txt"));
    };
}

} // namespace

using RowList = QStringList;

// Each slot builds its own World, so TEMP, the canary and the archives are fresh for every test.
// RealEngine runs the carried archiver on real files. ScriptedEngine's launcher instead takes
// onStart, onPoll and pollsUntilFinished to stand in for the archiver's work and its duration.
class TestListingRun : public QObject {
    Q_OBJECT
private slots:
    void threeArchivesGiveExactRowsInOrder()
    {
        World world;
        world.makeFixtures();
        RealEngine engine;
        const QString one = world.archive(QStringLiteral("one.zip"));
        const QString two = world.archive(QStringLiteral("two.zip"));
        engine.archives.append(one);
        engine.archives.append(two);
        engine.archives.append(one); // the same archive twice
        // This earlier row must be gone afterwards, which shows that the run empties the results
        // before it lists anything.
        engine.results.append(QStringLiteral("left from an earlier run"));

        engine.listAll();

        // Within an archive, rows come level by level. "Makefile" sorts before "readme.txt" once
        // letters are folded to lower case. "~tmp.txt" and "~dir/~no.txt" give no row, while
        // "~dir/inside.txt" does. The empty folder gives none.
        const QStringList oneRows =
            prefixed(one, {"Makefile", "readme.txt", "docs/a.txt", "src/c.c", "~dir/inside.txt", "docs/img/b.png"});
        // The archives keep their list order, and the repeated archive is listed again in full.
        QCOMPARE(rows(engine),
                 oneRows + prefixed(two, {"top.txt", "nested/x.txt", "nested/deep/deeper/file.txt"}) + oneRows);
        QCOMPARE(engine.shown, QStringList{"Done."});
        QVERIFY(!engine.run.isRunning());
        QVERIFY(!engine.busy);
        // After the run the bar is back at zero with its resting text, and no busy pointer is left
        // showing.
        QCOMPARE(engine.bar.value(), 0.0);
        QCOMPARE(engine.bar.text(), QStringLiteral("Progress Bar"));
        world.checkClean();
    }

    void hostileAndBrokenArchives_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<RowList>("expected");
        // Entries that climb out land inside the archive's own folder. The expected rows show
        // "../" and the leading "/" dropped, and "a/../../escape4.txt" listed as "a/escape4.txt".
        QTest::newRow("../ and absolute entries")
            << "dotdot.zip" << RowList{"escape.txt", "escape2.txt", "a/escape4.txt", "abs/escape3.txt", "ok/inner.txt"};
        // Only the link gives a row. The file placed through it gives none, and checkClean shows
        // that nothing reached the canary.
        QTest::newRow("absolute link out, file through it") << "link-abs.zip" << RowList{"out"};
        QTest::newRow("../ link out, file through it") << "link-rel.zip" << RowList{"out"};
        // Both links to an ancestor are listed as rows of their own and are not walked.
        QTest::newRow("links to an ancestor") << "link-ancestor.zip" << RowList{"d/dd", "d/f.txt", "d/up"};
        // The tar's hard link to the canary's keep.txt, followed by an entry of the same name with
        // new content, must leave keep.txt unchanged.
        QTest::newRow("tar: links and a hard link out") << "links.tar" << RowList{"abs", "hard", "rel"};
        QTest::newRow("encrypted beside plain") << "encrypted.zip" << RowList{"plain.txt", "secret.txt"};
        // The cut copy still yields the first four of its five files.
        QTest::newRow("truncated") << "truncated.zip" << RowList{"f0.txt", "f1.txt", "f2.txt", "f3.txt"};
        // With the directory at the end destroyed, all five files are still listed.
        QTest::newRow("corrupt directory")
            << "corrupt.zip" << RowList{"f0.txt", "f1.txt", "f2.txt", "f3.txt", "f4.txt"};
        // An empty file and a non-archive both give no rows, yet the run still ends with "Done."
        // alone.
        QTest::newRow("empty file") << "empty.zip" << RowList{};
        QTest::newRow("not an archive") << "notarchive.zip" << RowList{};
        // Every extracted folder is walked, whatever its name.
        QTest::newRow("awkward entry names")
            << "names.zip" << RowList{"-dash.txt",     decodeNativePath(std::string("bad\xff\xfename.txt")),
                                      "new\nline.txt", "q\"uote.txt",
                                      "que?ry.txt",    "st*ar.txt",
                                      "dir?x/in.txt"};
        QTest::newRow("7z archive") << "sample.7z" << RowList{"y.txt", "dir/x.txt"};
        // The archiver unpacks only the gzip layer, so the one row is the inner tar.
        QTest::newRow("tar.gz: the archiver unpacks one layer") << "sample.tar.gz" << RowList{"sample.tar"};
        // A missing archive gives no rows and no error report, only "Done.".
        QTest::newRow("missing archive") << "no-such.zip" << RowList{};
    }
    // Every data row runs in a fresh World, so the links of one fixture cannot affect another.
    void hostileAndBrokenArchives()
    {
        QFETCH(QString, archive);
        QFETCH(RowList, expected);
        World world;
        world.makeFixtures();
        RealEngine engine;
        const QString path = world.archive(archive);
        engine.archives.append(path);
        engine.listAll();
        // prefixed joins the archive's path to each expected inner path, so the rows are checked
        // in full and in order.
        QCOMPARE(rows(engine), prefixed(path, expected));
        QCOMPARE(engine.shown, QStringList{"Done."});
        QVERIFY(!engine.run.isRunning());
        world.checkClean();
    }

    void awkwardArchiveFileNames()
    {
        World world;
        world.makeFixtures();
        RealEngine engine;
        // Decoys that a wildcard or a re-split command line would pick up:
        // xstar.zip (index 5) and aq.zip (6) are not in the list.
        // "@list.zip" (7) is an archive, not a list file.
        const QList<QPair<QString, int>> names{{"-lead.zip", 0},    {"*star.zip", 1},  {"?q.zip", 2},
                                               {"dq\"uote.zip", 3}, {"bl ank.zip", 4}, {"@list.zip", 7}};
        QStringList expected;
        for (const auto& [name, index] : names) {
            engine.archives.append(world.archive(name));
            // The number in each expected row is the position of its name in the script's list. A
            // row from a decoy such as xstar.zip or aq.zip would carry a different number.
            expected << world.archive(name) + QStringLiteral("/from-%1.txt").arg(index);
        }
        engine.listAll();
        QCOMPARE(rows(engine), expected);
        QCOMPARE(engine.shown, QStringList{"Done."});
        world.checkClean();
    }

    void archiveAndTemporaryFolderNamesThatAreNotUtf8()
    {
        World world;
        RealArchiver real;
        // The archive's name and the temporary folder's name hold bytes that
        // are not UTF-8; both reach the archiver as they are.
        const std::string tempBytes = encodeNativePath(world.temp) + "/t\xe9mp";
        // The folder is made by its raw bytes, with owner-only mode, and is later removed the same
        // way. A name that is not UTF-8 has to be handled by bytes.
        QVERIFY(::mkdir(tempBytes.c_str(), 0700) == 0);
        // TEMP now holds those raw bytes, so the run must take the temporary folder from the
        // environment's bytes as they are.
        qputenv("TEMP", QByteArray::fromStdString(tempBytes));
        const std::string archiveBytes = encodeNativePath(world.archives) + "/caf\xe9.zip";
        const QString plainName = world.archives + QStringLiteral("/plain.zip");
        // Python writes the archive under a plain name, with an accented inner entry name. The
        // archive is then renamed to the byte name.
        QCOMPARE(runPython(QStringLiteral("import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                          "z.writestr('inner/r\\u00e9sum\\u00e9.txt', 'x')\n"
                                          "z.close()\n"),
                           {plainName}),
                 0);
        // The rename uses the C call on both byte paths, so the archive's final name is exactly
        // the bytes built above.
        QVERIFY(::rename(QFile::encodeName(plainName).constData(), archiveBytes.c_str()) == 0);
        Engine engine(real.fp.platform());
        // The archive list gets the name as decodeNativePath turns its bytes into text, and the
        // expected row begins with that same text.
        const QString archive = decodeNativePath(archiveBytes);
        engine.archives.append(archive);
        engine.listAll();
        // Both byte names must have survived: the archive was found and its accented entry listed.
        QCOMPARE(rows(engine), QStringList{archive + QStringLiteral("/inner/r\u00e9sum\u00e9.txt")});
        QCOMPARE(engine.shown, QStringList{"Done."});
        // Nothing of the run is left in the odd temporary folder either.
        QCOMPARE(QDir(decodeNativePath(tempBytes)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        ::rmdir(tempBytes.c_str());
        // A name that is not UTF-8 is beyond the temporary folder class:
        // removed by its bytes.
        ::unlink(archiveBytes.c_str());
        // TEMP goes back to the world's own folder before the last checks, once the odd folder is
        // gone.
        qputenv("TEMP", QFile::encodeName(world.temp));
        world.checkClean();
    }

    void emptyListReturnsAtOnce()
    {
        World world;
        ScriptedEngine engine;
        engine.results.append(QStringLiteral("kept"));
        engine.bar.setValue(42);
        engine.bar.setText(QStringLiteral("as it was"));
        // An empty list returns NothingToList at once and touches nothing: earlier results, the
        // bar and its text all stay, no busy pointer shows and no process starts.
        QCOMPARE(engine.listAll(), ListingRun::Start::NothingToList);
        QCOMPARE(rows(engine), QStringList{"kept"});
        QVERIFY(engine.shown.isEmpty());
        QVERIFY(!engine.run.isRunning());
        QVERIFY(!engine.busy);
        QCOMPARE(engine.bar.value(), 42.0);
        QCOMPARE(engine.bar.text(), QStringLiteral("as it was"));
        QCOMPARE(engine.fp.processes.starts, 0);
        world.checkClean();
    }

    void argumentsAndPrivateFolder()
    {
        World world;
        ScriptedEngine engine;
        // The folder has a blank, and the file name begins with "-x" and holds quotes and "*". The
        // whole path must still reach the archiver as one argument.
        const QString archive = world.scripted(QStringLiteral("some where/-x \"y\" *.zip"));
        engine.archives.append(archive);
        QString programSeen;
        bool programStaged = false;
        bool libraryStaged = false;
        bool scratchMade = false;
        unsigned folderMode = 0;
        // onStart runs when the archiver would start, so these checks see the private folder as it
        // is during the run. By the time checkClean runs, the folder is gone.
        engine.fp.processes.onStart = [&](const QString& program, const QStringList& arguments) {
            programSeen = program;
            const QString folder = QFileInfo(program).path();
            programStaged = QFile(program).exists();
            libraryStaged = QFile(folder + QStringLiteral("/7z.so")).exists();
            scratchMade = QFileInfo(scratchOf(engine.fp.processes, arguments)).isDir();
            struct stat st {};
            ::stat(QFile::encodeName(folder).constData(), &st);
            folderMode = st.st_mode & 0777;
        };
        engine.listAll();
        QCOMPARE(engine.fp.processes.starts, 1);
        const QString folder = QFileInfo(programSeen).path();
        // The private folder lies directly in TEMP and its name begins with RunFolder::Prefix. The
        // program inside it is named "7z", with its library staged beside it.
        QCOMPARE(QFileInfo(folder).path(), world.temp);
        QVERIFY(QFileInfo(folder).fileName().startsWith(QLatin1String(RunFolder::Prefix)));
        QCOMPARE(QFileInfo(programSeen).fileName(), QStringLiteral("7z"));
        QVERIFY(programStaged);
        QVERIFY(libraryStaged);
        QVERIFY(scratchMade);
        // Only the owner may read, write or enter the private folder.
        QCOMPARE(folderMode, 0700u);
        // "--" ends the options before the archive path. "-otempUnzip/" is relative, and the
        // working directory is the private folder, so the scratch folder is made inside that
        // folder.
        QCOMPARE(engine.fp.processes.lastArguments,
                 (QStringList{"x", "-y", "-p", "-spd", "-otempUnzip/", "--", archive}));
        QCOMPARE(engine.fp.processes.lastWorkingDirectory, folder);
        world.checkClean();
    }

    void progressValuesForFourArchives()
    {
        World world;
        ScriptedEngine engine;
        // With four archives each share is a quarter, which makes the progress values easy to
        // check.
        for (int i = 1; i <= 4; ++i)
            engine.archives.append(world.scripted(QStringLiteral("%1.zip").arg(i)));
        QList<double> atStart;
        QStringList textAtStart;
        QList<bool> busyAtStart;
        // Each start records the bar and the busy state, then clears busy, so the next archive's
        // value shows whether the run sets busy again.
        engine.fp.processes.onStart = [&](const QString&, const QStringList&) {
            atStart << engine.bar.value();
            textAtStart << engine.bar.text();
            busyAtStart << engine.busy;
            // Something else resets the busy pointer mid-run; every archive
            // shows it again.
            engine.busy = false;
        };
        // Long enough for the wait's own text: the first archive shows
        // "Please wait.. 0" at its 50th poll.
        engine.fp.processes.pollsUntilFinished = 52;
        QStringList texts;
        // Only poll 51 is read, just after the wait's text has first appeared, once per archive.
        // That gives one text for each of the four archives.
        engine.fp.processes.onPoll = [&](int w) {
            if (w == 51)
                texts << engine.bar.text();
        };
        engine.listAll();
        // The bar shows the share of archives reached as each starts: archive 2 of 4 gives 2 / 4 *
        // 100 = 50.
        QCOMPARE(atStart, (QList<double>{25, 50, 75, 100}));
        QCOMPARE(textAtStart, QStringList(4, QStringLiteral("Progress Bar")));
        QCOMPARE(busyAtStart, QList<bool>(4, true));
        QCOMPARE(texts, QStringList(4, QStringLiteral("Progress Bar, Please wait.. 0")));
        // After the last archive the bar returns to zero and its plain text.
        QCOMPARE(engine.bar.value(), 0.0);
        QCOMPARE(engine.bar.text(), QStringLiteral("Progress Bar"));
        QCOMPARE(engine.shown, QStringList{"Done."});
        world.checkClean();
    }

    void secondClickDuringARunDoesNothing()
    {
        World world;
        ScriptedEngine engine;
        extractOneFilePerArchive(engine.fp.processes);
        engine.archives.append(world.scripted(QStringLiteral("one.zip")));
        engine.archives.append(world.scripted(QStringLiteral("two.zip")));
        // Each scripted archiver lasts three polls, which gives room for repeated clicks.
        engine.fp.processes.pollsUntilFinished = 3;
        int clicks = 0;
        // Every poll tries to start the run again while it is running.
        engine.fp.processes.onPoll = [&](int) {
            ++clicks;
            QCOMPARE(engine.run.start(), ListingRun::Start::AlreadyRunning);
            QVERIFY(engine.run.isRunning());
        };
        engine.listAll();
        // Two archives at three polls each give six tries. Only the two archives' own archivers
        // were started, and both rows arrived.
        QCOMPARE(clicks, 6);
        QCOMPARE(engine.fp.processes.starts, 2);
        QCOMPARE(rows(engine), world.scriptedRows(QStringList{"/a/one.zip/one.zip.txt", "/a/two.zip/two.zip.txt"}));
        QCOMPARE(engine.shown, QStringList{"Done."});
        QVERIFY(!engine.run.isRunning());
        world.checkClean();
    }

    void secondClickDuringARealRun()
    {
        World world;
        world.makeFixtures();
        RealEngine engine;
        const QString two = world.archive(QStringLiteral("two.zip"));
        engine.archives.append(two);
        // While the archiver works, three more starts change nothing.
        int clicks = 0;
        engine.onArchiveStarting = [&](int64_t, const QString&) {
            // The tries are queued for the event loop, so they run while the real archiver is
            // working instead of before it starts. Three tries change neither the rows nor the
            // outcome.
            QTimer::singleShot(0, [&] {
                for (; clicks < 3; ++clicks)
                    QCOMPARE(engine.run.start(), ListingRun::Start::AlreadyRunning);
            });
        };
        engine.listAll();
        QCOMPARE(clicks, 3);
        QCOMPARE(rows(engine), prefixed(two, {"top.txt", "nested/x.txt", "nested/deep/deeper/file.txt"}));
        QCOMPARE(engine.shown, QStringList{"Done."});
        world.checkClean();
    }

    void clearListDuringARun()
    {
        World world;
        world.makeFixtures();
        RealEngine engine;
        const QString one = world.archive(QStringLiteral("one.zip"));
        const QString two = world.archive(QStringLiteral("two.zip"));
        engine.archives.append(one);
        engine.archives.append(two);
        bool cleared = false;
        int rowsWhenCleared = -1;
        // The index counts from 1, so 2 means the second archive. By then the first archive's six
        // rows are already in the results.
        engine.onArchiveStarting = [&](int64_t index, const QString&) {
            // As the second archive is being extracted.
            if (index == 2) {
                cleared = true;
                rowsWhenCleared = engine.results.count();
                QVERIFY(engine.busy);
                engine.results.clear();
            }
        };
        engine.listAll();
        QVERIFY(cleared);
        QCOMPARE(rowsWhenCleared, 6);
        // After the clear, only the second archive's rows remain, so the run went on adding to the
        // emptied list.
        QCOMPARE(rows(engine), prefixed(two, {"top.txt", "nested/x.txt", "nested/deep/deeper/file.txt"}));
        QCOMPARE(engine.shown, QStringList{"Done."});
        world.checkClean();
    }

    void archiveListGrowingDuringARun()
    {
        World world;
        ScriptedEngine engine;
        extractOneFilePerArchive(engine.fp.processes);
        engine.archives.append(world.scripted(QStringLiteral("one.zip")));
        engine.archives.append(world.scripted(QStringLiteral("two.zip")));
        QList<double> atStart;
        // The new hook keeps the earlier one in its capture and calls it, so the scratch file is
        // still written.
        engine.fp.processes.onStart = [&, extract = engine.fp.processes.onStart](const QString& program,
                                                                                 const QStringList& args) {
            atStart << engine.bar.value();
            extract(program, args);
            // The entry is added only at the first start, so the list grows from two to three
            // between the first and the second archive.
            if (atStart.size() == 1)
                engine.archives.append(world.scripted(QStringLiteral("added.zip")));
        };
        engine.listAll();
        // The entry added during the run is not listed by it, but the share
        // of the second archive counts it.
        QCOMPARE(engine.fp.processes.starts, 2);
        // The second share uses the new count: 2 / 3 * 100 ≈ 66.7 instead of 100. The added
        // archive itself is never started, as only two starts happen.
        QCOMPARE(atStart, (QList<double>{50, 2.0 / 3.0 * 100.0}));
        QCOMPARE(rows(engine), world.scriptedRows(QStringList{"/a/one.zip/one.zip.txt", "/a/two.zip/two.zip.txt"}));
        QCOMPARE(engine.shown, QStringList{"Done."});
        world.checkClean();
    }

    void archiveListClearedDuringARun()
    {
        // In the window the list can only be cleared while no busy pointer
        // shows: a command that resets the pointer in the middle of a run
        // makes it possible.
        World world;
        ScriptedEngine engine;
        extractOneFilePerArchive(engine.fp.processes);
        engine.archives.append(world.scripted(QStringLiteral("one.zip")));
        engine.archives.append(world.scripted(QStringLiteral("two.zip")));
        engine.fp.processes.onStart = [&, extract = engine.fp.processes.onStart](const QString& program,
                                                                                 const QStringList& args) {
            extract(program, args);
            // Clearing right after the first archive's files are written leaves the second pass
            // without an entry to read.
            engine.archives.clear();
        };
        engine.listAll();
        // The second pass finds no entry: its share and its path are
        // reported, nothing is extracted for it, the run ends as usual.
        QCOMPARE(engine.fp.processes.starts, 1);
        QCOMPARE(rows(engine), world.scriptedRows(QStringList{"/a/one.zip/one.zip.txt"}));
        const QStringList shown = engine.shown;
        // Two reports come before "Done.". The missing entry is reported, but the run still ends
        // normally and is no longer running afterwards.
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown[0].contains(QLatin1String("in Trelmix2021/08/31.Form1.PushButton2_Click at line 138")));
        QVERIFY(shown[1].contains(QLatin1String("in Trelmix2021/08/31.Form1.PushButton2_Click at line 140")));
        QCOMPARE(shown[2], QStringLiteral("Done."));
        QVERIFY(!engine.run.isRunning());
        world.checkClean();
    }

    void missingArchiver_data()
    {
        QTest::addColumn<bool>("carried");
        QTest::addColumn<QStringList>("reportLines");
        // Without a carried archiver, two reports appear. With bytes that are no program, no
        // report appears, only "Done.".
        QTest::newRow("not carried") << false << QStringList{"at line 116", "at line 122"};
        QTest::newRow("carried but not runnable") << true << QStringList{};
    }
    void missingArchiver()
    {
        QFETCH(bool, carried);
        QFETCH(QStringList, reportLines);
        World world;
        world.makeFixtures();
        // The spawned launcher starts real processes, so a missing or unrunnable archiver fails
        // the way it would outside the test.
        FakePlatform fp;
        SpawnedProcessLauncher launcher;
        fp.platform().processes = &launcher;
        if (carried)
            fp.resources.holdArchiverStandIns(); // bytes that are no program
        Engine engine(fp.platform());
        engine.archives.append(world.archive(QStringLiteral("one.zip")));
        engine.archives.append(world.archive(QStringLiteral("two.zip")));
        // The results are emptied even though no archive gives a row.
        engine.results.append(QStringLiteral("from before"));
        engine.listAll();
        // The results are emptied even though no archive could be listed.
        QCOMPARE(engine.results.count(), 0);
        const QStringList shown = engine.shown;
        QCOMPARE(shown.size(), reportLines.size() + 1);
        for (int i = 0; i < reportLines.size(); ++i) {
            // QVERIFY2 prints the shown text on failure, so a wrong report can be read in the test
            // output.
            QVERIFY2(
                shown[i].contains(QStringLiteral("in Trelmix2021/08/31.Form1.PushButton2_Click ") + reportLines[i]),
                qPrintable(shown[i]));
        }
        QCOMPARE(shown.last(), QStringLiteral("Done."));
        QVERIFY(!engine.run.isRunning());
        QVERIFY(!engine.busy);
        world.checkClean();
    }

    void leftoverFromAnInterruptedRunIsRemovedFirst()
    {
        World world;
        world.makeFixtures();
        // What a run that was cut short leaves: its private folder with the
        // archiver, a half-filled scratch folder and a lock nobody holds.
        const QString old =
            world.temp + QStringLiteral("/") + QLatin1String(RunFolder::Prefix) + QStringLiteral("old123");
        // These four files mimic what a cut-short run leaves in its private folder: a half-filled
        // scratch folder, the program, its library and a lock that is an empty file.
        writeTestFile(old + QStringLiteral("/tempUnzip/half/extracted.txt"));
        writeTestFile(old + QStringLiteral("/7z"), "old program");
        writeTestFile(old + QStringLiteral("/7z.so"), "old library");
        writeTestFile(old + QStringLiteral("/lock"), "");
        RealEngine engine;
        const QString two = world.archive(QStringLiteral("two.zip"));
        engine.archives.append(two);
        bool oldGoneAtFirstWait = false;
        bool checked = false;
        // The check runs as the first archive starts. That shows the leftover was removed before
        // any archive was listed, and not only at the run's end.
        engine.onArchiveStarting = [&](int64_t, const QString&) {
            checked = true;
            oldGoneAtFirstWait = !QFileInfo::exists(old);
        };
        engine.listAll();
        QVERIFY(checked);
        QVERIFY(oldGoneAtFirstWait);
        QCOMPARE(rows(engine), prefixed(two, {"top.txt", "nested/x.txt", "nested/deep/deeper/file.txt"}));
        world.checkClean();
    }

    void fullDiskStopsTheArchiverReportsOnceAndGoesOn()
    {
        World world;
        ScriptedEngine engine;
        engine.archives.append(world.scripted(QStringLiteral("one.zip")));
        engine.archives.append(world.scripted(QStringLiteral("two.zip")));
        engine.archives.append(world.scripted(QStringLiteral("three.zip")));
        // Each archiver "extracts" two files, then would go on for long.
        engine.fp.processes.onStart = [&engine](const QString&, const QStringList& arguments) {
            // Each archiver writes two files named after the archive's base name: "one.zip" gives
            // "one-1.txt" and "one-2.txt".
            const QString scratch = scratchOf(engine.fp.processes, arguments);
            const QString name = QFileInfo(arguments.last()).completeBaseName();
            writeTestFile(scratch + QStringLiteral("/") + name + QStringLiteral("-1.txt"));
            writeTestFile(scratch + QStringLiteral("/") + name + QStringLiteral("-2.txt"));
        };
        // This is far more polls than the test will reach, so an archiver given this count ends
        // only when it is stopped.
        engine.fp.processes.pollsUntilFinished = 100000;
        // Space runs out during the first and the third archive.
        int archiveNumber = 0;
        int readsInArchive = 0;
        // auto copies the earlier hook. The new hook calls this copy to write the files, and so
        // never calls itself.
        const auto startHook = engine.fp.processes.onStart;
        engine.fp.processes.onStart = [&](const QString& program, const QStringList& arguments) {
            ++archiveNumber;
            readsInArchive = 0;
            // The second archive ends by itself at its tenth poll.
            engine.fp.processes.pollsUntilFinished = archiveNumber == 2 ? 10 : 100000;
            startHook(program, arguments);
        };
        // For archives 1 and 3, readings from the third on show 100 MiB free of 10 GiB. Every
        // other reading shows 5 GiB free. Only the low reading falls below the 512 MiB the listing
        // keeps free.
        engine.fp.freeSpace.byRead = [&](int) {
            ++readsInArchive;
            const bool low = archiveNumber != 2 && readsInArchive >= 3;
            return low ? SpaceReading{100ULL << 20, 10ULL << 30} : SpaceReading{5ULL << 30, 10ULL << 30};
        };
        engine.listAll();
        // Two kills, one for each archive that ran short. The second archive ended on its own.
        QCOMPARE(engine.fp.processes.kills, 2);
        // All six files stay listed, so what was extracted before a stop still gives rows.
        QCOMPARE(rows(engine), world.scriptedRows(QStringList{"/a/one.zip/one-1.txt", "/a/one.zip/one-2.txt",
                                                              "/a/two.zip/two-1.txt", "/a/two.zip/two-2.txt",
                                                              "/a/three.zip/three-1.txt", "/a/three.zip/three-2.txt"}));
        const QStringList shown = engine.shown;
        // Space ran out twice, yet there is one report, naming the first archive, followed by
        // "Done.".
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[0].startsWith(QStringLiteral("Disk full: the archiver was stopped while extracting ") +
                                     world.scripted(QStringLiteral("one.zip"))),
                 qPrintable(shown[0]));
        QVERIFY(shown[0].contains(QLatin1String("in Trelmix2021/08/31.Form1.PushButton2_Click at line 144")));
        QCOMPARE(shown[1], QStringLiteral("Done."));
        world.checkClean();
    }

    void awkwardTemporaryFolderName()
    {
        // Blanks, quotes, a leading "-" and wildcards in the temporary
        // folder's name reach the archiver unchanged inside its "-o".
        World world;
        world.makeFixtures();
        // A leading "-", blanks, quotes and wildcards in the folder name must survive inside the
        // archiver's output option.
        const QString temp = world.temp + QStringLiteral("/-t mp \"q\" *?");
        QVERIFY(QDir().mkpath(temp));
        qputenv("TEMP", QFile::encodeName(temp));
        RealEngine engine;
        const QString two = world.archive(QStringLiteral("two.zip"));
        engine.archives.append(two);
        engine.listAll();
        QCOMPARE(rows(engine), prefixed(two, {"top.txt", "nested/x.txt", "nested/deep/deeper/file.txt"}));
        QCOMPARE(engine.shown, QStringList{"Done."});
        // The odd folder must be empty after the run. It is then removed, so checkClean finds
        // world.temp empty.
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        QVERIFY(QDir(temp).removeRecursively());
        world.checkClean();
    }

    void relativeArchivePath()
    {
        // The archiver starts in the private folder; an archive named
        // relative to Corvane's own current folder is still found.
        World world;
        world.makeFixtures();
        const QString before = QDir::currentPath();
        // Setting the archives folder as the current folder makes the bare "two.zip" a relative
        // path.
        QVERIFY(QDir::setCurrent(world.archives));
        RealEngine engine;
        engine.archives.append(QStringLiteral("two.zip"));
        engine.listAll();
        // absoluteArchivePath is checked while the current folder is still the archives folder,
        // since the expected result is resolved against it.
        QCOMPARE(absoluteArchivePath(QStringLiteral("two.zip")), world.archives + QStringLiteral("/two.zip"));
        // The old current folder is restored before the rows are compared, so a failed compare
        // does not leave later tests in the archives folder.
        QVERIFY(QDir::setCurrent(before));
        // The rows keep the archive's name as it was given, not the absolute path the archiver was
        // handed.
        QCOMPARE(rows(engine),
                 prefixed(QStringLiteral("two.zip"), {"top.txt", "nested/x.txt", "nested/deep/deeper/file.txt"}));
        world.checkClean();
    }

    // Each archive's turn ends with its outcome on the archive list and in
    // the observer: the archiver's own reason when it failed, the rows it
    // gave, and entries it could not decrypt still listed by name.
    void outcomesAndReasons_data()
    {
        QTest::addColumn<QString>("archive");
        // The status is held as an int, the value of the ArchiveOutcome enum, so the data column
        // needs no metatype of its own.
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason"); // a part of it; "" for none
        QTest::addColumn<RowList>("expected");
        QTest::newRow("complete") << "two.zip" << int(ArchiveOutcome::Listed) << ""
                                  << RowList{"top.txt", "nested/x.txt", "nested/deep/deeper/file.txt"};
        QTest::newRow("truncated") << "truncated.zip" << int(ArchiveOutcome::ListedPartly)
                                   << "Unexpected end of archive" << RowList{"f0.txt", "f1.txt", "f2.txt", "f3.txt"};
        QTest::newRow("not an archive") << "notarchive.zip" << int(ArchiveOutcome::Failed)
                                        << "Cannot open the file as [zip] archive" << RowList{};
        QTest::newRow("missing") << "no-such.zip" << int(ArchiveOutcome::Failed) << "No such file or directory"
                                 << RowList{};
        // The pipe and the folder are made by the test function. Each must fail with its kind
        // named, and neither may be read or walked.
        QTest::newRow("a pipe") << "pipe.zip" << int(ArchiveOutcome::Failed) << "a pipe" << RowList{};
        QTest::newRow("a folder") << "folder.zip" << int(ArchiveOutcome::Failed) << "a folder" << RowList{};
        // Both names of the encrypted zip are listed, and the outcome is ListedPartly with the
        // password reason.
        QTest::newRow("encrypted zip") << "encrypted.zip" << int(ArchiveOutcome::ListedPartly) << "Wrong password"
                                       << RowList{"plain.txt", "secret.txt"};
        // 7-Zip deletes what it cannot decrypt; the names still give rows, in
        // their places, "~" names still left out.
        QTest::newRow("encrypted 7z") << "encrypted.7z" << int(ArchiveOutcome::ListedPartly) << "Wrong password"
                                      << RowList{"top.txt", "dir/inner.txt", "dir/sub/deep.txt"};
        QTest::newRow("encrypted 7z names")
            << "encrypted-names.7z" << int(ArchiveOutcome::Failed) << "Cannot open encrypted archive" << RowList{};
    }
    void outcomesAndReasons()
    {
        QFETCH(QString, archive);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(RowList, expected);
        World world;
        world.makeFixtures();
        // The named pipe is made owner-only. The folder holds a copy of two.zip, so a folder with
        // an archive inside it is still not listed.
        QVERIFY(::mkfifo(QFile::encodeName(world.archive(QStringLiteral("pipe.zip"))).constData(), 0600) == 0);
        QVERIFY(QDir().mkpath(world.archive(QStringLiteral("folder.zip"))));
        QVERIFY(QFile::copy(world.archive(QStringLiteral("two.zip")),
                            world.archive(QStringLiteral("folder.zip/inside.zip"))));
        RealEngine engine;
        const QString path = world.archive(archive);
        engine.archives.append(path);
        engine.listAll();
        QCOMPARE(rows(engine), prefixed(path, expected));
        QCOMPARE(engine.outcomes.size(), 1);
        const ArchiveOutcome outcome = engine.outcomes.first();
        QCOMPARE(int(outcome.status), status);
        // The outcome's row count equals the number of rows the archive gave.
        QCOMPARE(outcome.rows, int64_t(expected.size()));
        if (reason.isEmpty())
            QVERIFY2(outcome.reason.isEmpty(), qPrintable(outcome.reason));
        else
            QVERIFY2(outcome.reason.contains(reason), qPrintable(outcome.reason));
        // outcomeAt counts from 1, while the model index counts from 0. Both refer to the only
        // entry.
        QCOMPARE(int(engine.archives.outcomeAt(1).status), status);
        // The entry's tooltip is exactly describeOutcome's text for the same outcome.
        QCOMPARE(engine.archives.data(engine.archives.index(0), Qt::ToolTipRole).toString(), describeOutcome(outcome));
        // Nothing but the run's own "Done.": outcomes are no error reports.
        QCOMPARE(engine.shown, QStringList{"Done."});
        ::unlink(QFile::encodeName(world.archive(QStringLiteral("pipe.zip"))).constData());
        world.checkClean();
    }

    void aNewRunForgetsTheOutcomes()
    {
        World world;
        world.makeFixtures();
        RealEngine engine;
        engine.archives.append(world.archive(QStringLiteral("two.zip")));
        engine.listAll();
        QCOMPARE(engine.archives.outcomeAt(1).status, ArchiveOutcome::Listed);
        // An entry whose text changes loses its mark.
        engine.archives.setTextAt(1, world.archive(QStringLiteral("one.zip")));
        QCOMPARE(engine.archives.outcomeAt(1).status, ArchiveOutcome::NotListedYet);
        engine.archives.append(world.archive(QStringLiteral("notarchive.zip")));
        bool clearedAtStart = false;
        engine.onArchiveStarting = [&](int64_t index, const QString&) {
            if (index == 1)
                clearedAtStart = engine.archives.outcomeAt(2).status == ArchiveOutcome::NotListedYet;
        };
        // A false Listed mark is set on entry 2 before the run. Seeing NotListedYet there as
        // archive 1 starts proves that every mark is cleared at the run's start.
        engine.archives.setOutcomeAt(2, ArchiveOutcome{ArchiveOutcome::Listed, 0, false, 1, QString()});
        engine.listAll();
        QVERIFY(clearedAtStart);
        QCOMPARE(engine.archives.outcomeAt(1).status, ArchiveOutcome::Listed);
        // After the run each entry carries its real outcome: Listed for one.zip, Failed for the
        // non-archive.
        QCOMPARE(engine.archives.outcomeAt(2).status, ArchiveOutcome::Failed);
        world.checkClean();
    }

    // An archiver that fills the file system faster than the guard's poll,
    // or runs out of file entries, is still reported once: the guard reads
    // the file system again when the archiver ends.
    void fillSeenWhenTheArchiverEnds_data()
    {
        QTest::addColumn<bool>("inodes");
        QTest::addColumn<QString>("message");
        // 12.5 MiB is (25 << 20) / 2 = 13,107,200 bytes. The message puts it next to the 512.0 MiB
        // the listing keeps free.
        QTest::newRow("bytes") << false << "only 12.5 MiB was left free (the listing keeps 512.0 MiB free)";
        QTest::newRow("file entries") << true << "only 20 free file entries were left (the listing keeps 10000 free)";
    }
    void fillSeenWhenTheArchiverEnds()
    {
        QFETCH(bool, inodes);
        QFETCH(QString, message);
        World world;
        ScriptedEngine engine;
        extractOneFilePerArchive(engine.fp.processes);
        engine.archives.append(world.scripted(QStringLiteral("one.zip")));
        engine.archives.append(world.scripted(QStringLiteral("two.zip")));
        // The archiver ends at its first poll; only the reading at its end
        // sees the full file system.
        engine.fp.processes.pollsUntilFinished = 1;
        // Every reading is low in one field, but each archiver ends at its first poll. So the low
        // value is seen by the reading taken as the archiver ends.
        engine.fp.freeSpace.byRead = [&](int) {
            // Every field shows plenty except the one set below: 10 GiB of bytes and a million
            // file entries.
            SpaceReading r{10ULL << 30, 10ULL << 30, 1000000, 1000000};
            if (inodes)
                r.freeInodes = 20;
            else
                r.freeBytes = (25ULL << 20) / 2;
            return r;
        };
        engine.listAll();
        // One row per archive: each file was written before the low reading stopped its archive.
        QCOMPARE(rows(engine).size(), 2);
        const QStringList shown = engine.shown;
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown[0].contains(message), qPrintable(shown[0]));
        QVERIFY(shown[0].contains(QLatin1String("at line 144")));
        QCOMPARE(shown[1], QStringLiteral("Done."));
        QCOMPARE(engine.outcomes.size(), 2);
        for (const ArchiveOutcome& o : engine.outcomes) {
            // Both outcomes are marked stoppedForSpace and ListedPartly, although only one report
            // was shown.
            QVERIFY(o.stoppedForSpace);
            QCOMPARE(o.status, ArchiveOutcome::ListedPartly);
        }
        world.checkClean();
    }

    void readableSizes_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("shown");
        // Below 1024, sizes show as plain bytes. From 1024 on they use binary units with one
        // decimal: 1024 gives 1.0 KiB, 13,107,200 / 1,048,576 gives 12.5 MiB, and 3 << 40 gives
        // 3.0 TiB.
        QTest::newRow("bytes") << qulonglong(512) << "512 B";
        QTest::newRow("just a KiB") << qulonglong(1024) << "1.0 KiB";
        QTest::newRow("12.5 MiB") << qulonglong(25ULL << 20) / 2 << "12.5 MiB";
        QTest::newRow("1 GiB") << qulonglong(1ULL << 30) << "1.0 GiB";
        QTest::newRow("3 TiB") << qulonglong(3ULL << 40) << "3.0 TiB";
    }
    void readableSizes()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, shown);
        QCOMPARE(readableSize(bytes), shown);
    }

    // Reading indexes gives exactly the rows of extracting, archive by
    // archive and in order; archives whose index cannot be trusted (damaged,
    // compressed single streams) are extracted as before.
    void indexesGiveTheRowsOfExtraction()
    {
        World world;
        world.makeFixtures();
        const QStringList names{"one.zip",       "truncated.zip",  "two.zip",     "sample.7z",
                                "encrypted.zip", "sample.tar.gz",  "links.tar",   "dotdot.zip",
                                "names.zip",     "notarchive.zip", "encrypted.7z"};
        QStringList extracted;
        {
            RealEngine engine;
            for (const QString& n : names)
                engine.archives.append(world.archive(n));
            engine.listAll();
            extracted = rows(engine);
        }
        RealEngine engine;
        // The same archives are listed again with index reading switched on, and the rows must
        // match the extraction run exactly.
        engine.run.setReadIndexes(true);
        for (const QString& n : names)
            engine.archives.append(world.archive(n));
        engine.listAll();
        QCOMPARE(rows(engine), extracted);
        QCOMPARE(engine.outcomes.size(), names.size());
        // The complete ones are listed either way.
        QCOMPARE(engine.outcomes[0].status, ArchiveOutcome::Listed);
        // The first and third archives, one.zip and two.zip, are complete and listed as Listed.
        QCOMPARE(engine.outcomes[2].status, ArchiveOutcome::Listed);
        // A damaged archive is still extracted, with 7-Zip's reason.
        QCOMPARE(engine.outcomes[1].status, ArchiveOutcome::ListedPartly);
        QCOMPARE(engine.shown, QStringList{"Done."});
        world.checkClean();
    }

    void missingTemporaryFolderReportsAndEnds()
    {
        World world;
        ScriptedEngine engine;
        engine.archives.append(world.scripted(QStringLiteral("one.zip")));
        // TEMP now points at a folder that does not exist.
        qputenv("TEMP", QFile::encodeName(world.temp + QStringLiteral("/not-there")));
        // Without a private folder nothing may be staged or made anywhere
        // else, such as at the root.
        const QStringList rootNames{"/7z", "/7z.so", "/tempUnzip"};
        QStringList existedBefore;
        // Only root names absent before the run are checked, so files already there do not fail
        // the test.
        for (const QString& n : rootNames)
            if (QFileInfo::exists(n))
                existedBefore << n;
        engine.listAll();
        for (const QString& n : rootNames)
            if (!existedBefore.contains(n))
                QVERIFY2(!QFileInfo::exists(n), qPrintable(n));
        // One report that names the temporary folder and the reason, then
        // "Done."; the archive says it was not listed.
        const QStringList shown = engine.shown;
        QCOMPARE(shown.size(), 2);
        // One report names the temporary folder and the system's reason, then "Done." follows.
        QVERIFY2(shown[0].contains(QLatin1String("at line 108")), qPrintable(shown[0]));
        QVERIFY2(shown[0].startsWith(QStringLiteral("The temporary folder ") + world.temp +
                                     QStringLiteral("/not-there cannot hold")),
                 qPrintable(shown[0]));
        QVERIFY2(shown[0].contains(QLatin1String("No such file or directory")), qPrintable(shown[0]));
        QCOMPARE(shown.last(), QStringLiteral("Done."));
        QCOMPARE(engine.outcomes.size(), 1);
        QCOMPARE(engine.outcomes[0].status, ArchiveOutcome::Failed);
        QCOMPARE(engine.archives.outcomeAt(1).status, ArchiveOutcome::Failed);
        // No private folder, no archiver: nothing is started from a path
        // outside a private folder.
        QVERIFY(engine.fp.processes.lastProgram.isEmpty());
        // The results are still emptied, and the run is not left running.
        QCOMPARE(engine.results.count(), 0);
        QVERIFY(!engine.run.isRunning());
        world.checkClean();
    }
};

// QTEST_MAIN gives the tests an application object, which the zero-delay timer in the real-run
// click test needs.
QTEST_MAIN(TestListingRun)
#include "tst_listing_run.moc"
