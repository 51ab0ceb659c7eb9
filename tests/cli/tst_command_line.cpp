// corvane-list, the command-line lister: the same rows as the window's saved
// file, its exit statuses and usage errors, NUL-ended rows, folder PATHs, a
// clean stop on SIGINT/SIGTERM/SIGHUP, the progress line on a terminal, and
// a program that needs no display libraries.
#include "core/archive_list/archive_list_model.h"
#include "core/listing/listing_run.h"
#include "fake_platform.h"
#include "lister_process.h"
#include "platform/app_title.h"
#include "platform/native_path.h"
#include "platform/resource_store.h"
#include "platform/system_services.h"
#include "process_watch.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <ftw.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {
}
using namespace corvane;

namespace {

const QString Lister = QStringLiteral(CORVANE_LIST_PROGRAM);

// Runs the lister built with this project.
ListerRun runLister(const QStringList& arguments, const QString& temp, int timeoutMs = 180000)
{
    return corvane::runLister(Lister, arguments, temp, timeoutMs);
}

// The running processes whose command line mentions text.
QStringList processesMentioning(const QByteArray& text)
{
    QStringList found;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toInt(&number);
        if (!number)
            continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        const QByteArray cmdline = f.readAll();
        if (cmdline.contains(text))
            found << pid + QLatin1Char(' ') + QString::fromLocal8Bit(QByteArray(cmdline).replace('\0', ' '));
    }
    return found;
}

// The version the build gives the program: the project's own version.
QString projectVersion()
{
    const QString cmake = QString::fromUtf8(readAll(QStringLiteral(CORVANE_SOURCE_DIR "/CMakeLists.txt")));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("project\\(\\s*Corvane\\s+VERSION\\s+([0-9.]+)")).match(cmake);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The Python scripts below quote with double quotes only and never escape a
// quote: moc reads a raw string as a plain one and would lose its way.

// The fixtures shared by the tests, built with Python's zipfile and tarfile
// in the folder given: hostile names, a link, names that are not UTF-8
// (inside an archive, and as the name of an archive in the folder "odd",
// which also holds a nested one), a truncated zip, a file that is no
// archive, and an entry whose name holds a newline.
const char* const BuildFixtures = R"PY(
import io, os, shutil, stat, sys, tarfile, zipfile
root = sys.argv[1]
source = sys.argv[2]

def entry(name, mode=0o644, kind=stat.S_IFREG):
    info = zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6))
    info.create_system = 3
    info.external_attr = (kind | mode) << 16
    return info

with zipfile.ZipFile(os.path.join(root, "hostile.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr(entry("../escape.txt"), "up")
    z.writestr(entry("/abs/root.txt"), "absolute")
    z.writestr(entry("~lock.txt"), "tilde")
    z.writestr(entry("-rf name.txt"), "dash")
    z.writestr(entry("with " + chr(34) + "quotes" + chr(34) + " and  two blanks .txt"), "quotes")
    z.writestr(entry("it\x27s here.txt"), "apostrophe")
    z.writestr(entry("a/b/c/d/deep.txt"), "deep")
    z.writestr(entry("a/~hidden-by-tilde.txt"), "tilde")
    z.writestr(entry("caf\u00e9 \u65e5\u672c.txt"), "utf-8")
    z.writestr(entry("link-out", 0o777, stat.S_IFLNK), "../../../outside")

with tarfile.open(os.path.join(root, "raw-names.tar"), "w", format=tarfile.GNU_FORMAT,
                  encoding="utf-8", errors="surrogateescape") as t:
    for name in [b"caf\xe9.txt", b"bad\xff\xfe/inner.txt", b"plain.txt"]:
        info = tarfile.TarInfo(name.decode("utf-8", "surrogateescape"))
        info.size = 1
        t.addfile(info, io.BytesIO(b"x"))

raw = open(os.path.join(root, "hostile.zip"), "rb").read()
open(os.path.join(root, "truncated.zip"), "wb").write(raw[:len(raw) // 2])
open(os.path.join(root, "not-an-archive.zip"), "wb").write(b"plain text, no archive\n")
open(os.path.join(root, "readme.txt"), "wb").write(b"plain text, no archive\n")
open(os.path.join(root, "notes.md"), "wb").write(b"# more plain text\n")
shutil.copy(os.path.join(source, "tests/fixtures/encrypted.zip"), os.path.join(root, "encrypted.zip"))
shutil.copy(os.path.join(source, "tests/fixtures/sample.7z"), os.path.join(root, "sample.7z"))
shutil.copy(os.path.join(source, "assets/Samples/meeting-notes.zip"), os.path.join(root, "notes.zip"))

odd = os.path.join(root, "odd")
os.makedirs(os.path.join(odd, "nested"))
with open(os.path.join(os.fsencode(odd), b"\xffodd.zip"), "wb") as f:
    with zipfile.ZipFile(f, "w") as z:
        z.writestr(entry("inside.txt"), "odd")
with zipfile.ZipFile(os.path.join(odd, "nested", "inner.zip"), "w") as z:
    z.writestr(entry("x/y.txt"), "nested")

with zipfile.ZipFile(os.path.join(root, "newline.zip"), "w") as z:
    z.writestr(entry("plain.txt"), "a")
    z.writestr(entry("line one\nline two.txt"), "b")
)PY";

// A tree for the folder search: each archive holds inner.txt.
const char* const BuildSearchTree = R"PY(
import io, os, sys, tarfile, zipfile
root = sys.argv[1]
def archive(relative):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if path.endswith(".tar"):
        with tarfile.open(path, "w") as t:
            info = tarfile.TarInfo("inner.txt")
            info.size = 1
            t.addfile(info, io.BytesIO(b"x"))
    else:
        with zipfile.ZipFile(path, "w") as z:
            z.writestr("inner.txt", "x")
for relative in ["b.zip", "A.zip", "~skip.zip", "sub/c.zip", "sub/deeper/d.zip", "Zeta/e.ZIP", "sub/f.tar"]:
    archive(relative)
open(os.path.join(root, "notes.txt"), "w").write("no archive\n")
)PY";

// Runs a program with its standard error on a terminal (a pseudo-terminal)
// and its standard output in a file; what reached the terminal goes to
// argv[1] + ".tty".
const char* const RunOnTerminal = R"PY(
import os, pty, sys
out = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    target = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    os.dup2(target, 1)
    os.execv(sys.argv[2], sys.argv[2:])
seen = b""
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
_, status = os.waitpid(pid, 0)
open(out + ".tty", "wb").write(seen)
sys.exit(os.waitstatus_to_exitcode(status))
)PY";
} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setApplicationTitle(QStringLiteral("Corvane"));
        QVERIFY2(QFileInfo(Lister).isExecutable(), qPrintable(Lister));
        m_fixtureFolder.emplace();
        QVERIFY(m_fixtureFolder->isValid());
        m_fixtures = m_fixtureFolder->path();
        QCOMPARE(runPython(QString::fromUtf8(BuildFixtures), {m_fixtures, QStringLiteral(CORVANE_SOURCE_DIR)}), 0);
        QVERIFY(::mkfifo(encodeNativePath(m_fixtures + QStringLiteral("/fifo.zip")).c_str(), 0600) == 0);
    }

    void cleanupTestCase() { m_fixtureFolder.reset(); }

    // Every test gets its own temporary folder (TEMP) for the run folders,
    // for the lister and the window alike; whatever a run made there must be
    // gone when it has ended.
    void init()
    {
        m_folder.emplace(ListerFolder::Temp::ThisProcessToo);
        QVERIFY(m_folder->isValid());
    }

    void cleanup()
    {
        const QStringList left = m_folder->leftInTemp();
        m_folder.reset();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // The window lists the mixed set (the shipped samples, hostile names, a
    // link, names that are not UTF-8, an encrypted zip, a 7z, a truncated
    // zip, no archive at all, and a folder added with "Add All Zip Files In
    // Folder") and saves its results; the lister, given the same PATHs,
    // writes the very same bytes: with --crlf to standard output and to a
    // file through -o, and with its default LF end the same rows.
    void rowsEqualTheWindowsSavedRows()
    {
        const QString samples = QStringLiteral(CORVANE_SOURCE_DIR "/assets/Samples/");
        QStringList files;
        for (const char* s : {"meeting-notes.zip", "names-and-scripts.zip", "nested-folders.zip", "source-tree.zip"})
            files << samples + QLatin1String(s);
        for (const char* f :
             {"hostile.zip", "raw-names.tar", "encrypted.zip", "sample.7z", "truncated.zip", "not-an-archive.zip"})
            files << m_fixtures + QLatin1Char('/') + QLatin1String(f);
        const QString folder = m_fixtures + QStringLiteral("/odd");

        // The window: the files, then the folder's archives, listed and saved.
        FakePlatform fp;
        SpawnedProcessLauncher processes;
        EmbeddedResourceStore resources;
        fp.platform().processes = &processes;
        fp.platform().resources = &resources;
        const QString saved = m_folder->filePath(QStringLiteral("window.txt"));
        {
            MainWindow w(fp.platform());
            w.archiveList().appendMany(files);
            fp.dialogs.inputAnswers.push_back(QStringLiteral("zip"));
            fp.dialogs.folderAnswers.push_back(folder);
            w.addFolderTree();
            QCOMPARE(w.archiveList().count(), files.size() + 2);

            listAndWait(w, 300000);
            QVERIFY(!w.listingBusy());
            fp.dialogs.saveAnswers.push_back(saved);
            w.saveResults();
        }
        const QByteArray expected = readAll(saved);

        // The window's rows hold what the set is made of, so equal output
        // below means the same listing, not two empty ones.
        const QByteArray fixtures = bytesOf(m_fixtures);
        QVERIFY(expected.contains(bytesOf(samples) + "meeting-notes.zip/todo.txt\r\n"));
        QVERIFY(expected.contains(fixtures + "/hostile.zip/-rf name.txt\r\n"));
        QVERIFY(expected.contains(fixtures + "/hostile.zip/a/b/c/d/deep.txt\r\n"));
        QVERIFY(expected.contains(fixtures + "/sample.7z/dir/x.txt\r\n"));
        QVERIFY(expected.contains(fixtures + "/odd/\xff"
                                             "odd.zip/inside.txt\r\n"));
        QVERIFY(expected.contains(fixtures + "/odd/nested/inner.zip/x/y.txt\r\n"));
        QVERIFY(!expected.contains("~lock.txt"));
        QVERIFY(!expected.contains("~hidden-by-tilde.txt"));

        const QStringList paths = files + QStringList{folder};
        const ListerRun crlf = runLister(QStringList{QStringLiteral("--crlf")} + paths, m_folder->temp());
        QVERIFY(crlf.ended);
        QCOMPARE(crlf.out, expected);
        // The truncated zip and the file that is no archive are problems.
        QCOMPARE(crlf.status, 1);
        QVERIFY2(crlf.err.contains("corvane-list: " + fixtures + "/truncated.zip: "), crlf.err.constData());
        QVERIFY2(crlf.err.contains("corvane-list: " + fixtures + "/not-an-archive.zip: "), crlf.err.constData());

        const QString target = m_folder->filePath(QStringLiteral("lister.txt"));
        const ListerRun toFile =
            runLister(QStringList{QStringLiteral("-o"), target, QStringLiteral("--crlf")} + paths, m_folder->temp());
        QVERIFY(toFile.ended);
        QCOMPARE(toFile.status, 1);
        QVERIFY(toFile.out.isEmpty());
        QCOMPARE(readAll(target), expected);

        const ListerRun lf = runLister(paths, m_folder->temp());
        QVERIFY(lf.ended);
        QCOMPARE(lf.status, 1);
        QVERIFY(lf.out.endsWith('\n') && !lf.out.contains('\r'));
        QCOMPARE(lf.out, QByteArray(expected).replace("\r\n", "\n"));
    }

    // The exit status and what goes to standard error, by case.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        // Each line here must be in standard error; none: it must be empty.
        QTest::addColumn<QStringList>("errorLines");
        // Rows of these archives must be in standard output.
        QTest::addColumn<QStringList>("listed");

        // 7-Zip refuses the link in hostile.zip that leads out of the folder
        // (in its own words), so the good set is made of plain archives.
        const QStringList good{QStringLiteral("@notes.zip"), QStringLiteral("@sample.7z")};
        QTest::newRow("every archive listed") << good << 0 << QStringList() << good;
        QTest::newRow("hostile zip") << QStringList{QStringLiteral("@hostile.zip")} << 1
                                     << QStringList{QStringLiteral("corvane-list: @hostile.zip: Listed partly (")}
                                     << QStringList{QStringLiteral("@hostile.zip")};
        QTest::newRow("truncated zip") << good + QStringList{QStringLiteral("@truncated.zip")} << 1
                                       << QStringList{QStringLiteral("corvane-list: @truncated.zip: Listed partly (")}
                                       << good;
        QTest::newRow("no archive")
            << QStringList{QStringLiteral("@not-an-archive.zip")} << 1
            << QStringList{QStringLiteral(
                   "corvane-list: @not-an-archive.zip: Not listed: Cannot open the file as [zip] archive")}
            << QStringList();
        QTest::newRow("missing path") << QStringList{QStringLiteral("@missing.zip"), QStringLiteral("@sample.7z")} << 1
                                      << QStringList{QStringLiteral(
                                             "corvane-list: @missing.zip: No such file or directory")}
                                      << QStringList{QStringLiteral("@sample.7z")};
        QTest::newRow("fifo") << QStringList{QStringLiteral("@fifo.zip"), QStringLiteral("@sample.7z")} << 1
                              << QStringList{QStringLiteral("corvane-list: @fifo.zip: Not a regular file or folder")}
                              << QStringList{QStringLiteral("@sample.7z")};
        QTest::newRow("no PATH") << QStringList() << 2
                                 << QStringList{QStringLiteral("corvane-list: No PATH given"),
                                                QStringLiteral("Usage: corvane-list")}
                                 << QStringList();
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate"), QStringLiteral("@sample.7z")}
                                        << 2
                                        << QStringList{QStringLiteral("corvane-list: Unknown option --frobnicate"),
                                                       QStringLiteral("Usage: corvane-list")}
                                        << QStringList();
        QTest::newRow("--ext without value")
            << QStringList{QStringLiteral("@odd"), QStringLiteral("--ext")} << 2
            << QStringList{QStringLiteral("corvane-list: Option --ext needs a value")} << QStringList();
        QTest::newRow("--jobs out of range")
            << QStringList{QStringLiteral("--jobs"), QStringLiteral("5"), QStringLiteral("@sample.7z")} << 2
            << QStringList{QStringLiteral("corvane-list: Option --jobs takes a number from 1 to 4")} << QStringList();
        QTest::newRow("--jobs=1, --temp-scratch")
            << QStringList{QStringLiteral("--jobs=1"), QStringLiteral("--temp-scratch"), QStringLiteral("@sample.7z")}
            << 0 << QStringList() << QStringList{QStringLiteral("@sample.7z")};
        QTest::newRow("--crlf with --null")
            << QStringList{QStringLiteral("--crlf"), QStringLiteral("-0"), QStringLiteral("@sample.7z")} << 2
            << QStringList{QStringLiteral("Usage: corvane-list")} << QStringList();
        // Files the archiver cannot open as an archive at all: a problem each,
        // unless passed over, alone or out of a batch. A file with an
        // archive's extension that is none is still a problem: the archiver
        // tried it as that kind.
        const QStringList plain{QStringLiteral("@readme.txt"), QStringLiteral("@notes.zip"),
                                QStringLiteral("@notes.md"), QStringLiteral("@sample.7z")};
        for (const char* way : {"--index", "--extract", "--one-at-a-time"}) {
            QStringList options{QStringLiteral("--extract")};
            if (QByteArray(way) != "--extract")
                options = QStringList{QString::fromLatin1(way)};
            if (QByteArray(way) == "--one-at-a-time")
                options.prepend(QStringLiteral("--extract"));
            QTest::newRow(qPrintable(QStringLiteral("not archives, %1").arg(QLatin1String(way))))
                << options + plain << 1
                << QStringList{QStringLiteral("corvane-list: @readme.txt: Not listed: Cannot open the file as archive"),
                               QStringLiteral("corvane-list: @notes.md: Not listed: Cannot open the file as archive")}
                << good;
            QTest::newRow(qPrintable(QStringLiteral("not archives skipped, %1").arg(QLatin1String(way))))
                << options + QStringList{QStringLiteral("--skip-non-archives")} + plain << 0 << QStringList() << good;
            QTest::newRow(qPrintable(QStringLiteral("a damaged zip is not skipped, %1").arg(QLatin1String(way))))
                << options + QStringList{QStringLiteral("--skip-non-archives"), QStringLiteral("@readme.txt"),
                                         QStringLiteral("@not-an-archive.zip")}
                << 1
                << QStringList{QStringLiteral(
                       "corvane-list: @not-an-archive.zip: Not listed: Cannot open the file as [zip] archive")}
                << QStringList();
        }
        QTest::newRow("--help") << QStringList{QStringLiteral("--help"), QStringLiteral("--frobnicate")} << 0
                                << QStringList() << QStringList();
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << QStringList() << QStringList();
    }

    void exitStatus()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QStringList, errorLines);
        QFETCH(QStringList, listed);
        const QString at = m_fixtures + QLatin1Char('/');
        arguments.replaceInStrings(QRegularExpression(QStringLiteral("^@")), at);
        errorLines.replaceInStrings(QStringLiteral("@"), at);
        listed.replaceInStrings(QRegularExpression(QStringLiteral("^@")), at);

        // A FIFO handed to the archiver would never end: the timeout tells.
        const ListerRun r = runLister(arguments, m_folder->temp(), 60000);
        QVERIFY2(r.ended, "the lister did not end");
        QCOMPARE(r.status, status);
        if (errorLines.isEmpty())
            QVERIFY2(r.err.isEmpty(), r.err.constData());
        for (const QString& line : errorLines)
            QVERIFY2(r.err.contains(line.toUtf8()), qPrintable(line + QStringLiteral(" not in: ") + r.err));
        // No more lines than the table names.
        if (status == 1)
            QCOMPARE(r.err.count('\n'), errorLines.size());
        for (const QString& archive : listed)
            QVERIFY2(r.out.contains((archive + QLatin1Char('/')).toUtf8()), qPrintable(archive));
        if (status == 2)
            QVERIFY(r.out.isEmpty());

        const QString first = arguments.value(0);
        if (first == QLatin1String("--help")) {
            QVERIFY(r.out.startsWith("Usage: corvane-list [options] PATH...\n"));
            for (const char* option :
                 {"--ext EXT", "--crlf", "-0, --null", "-o, --output FILE", "--version", "--jobs N", "--temp-scratch",
                  "--files-from FILE", "--one-at-a-time", "--skip-non-archives", "-l, --long", "--json"})
                QVERIFY2(r.out.contains(option), option);
        } else if (first == QLatin1String("--version")) {
            const QString version = projectVersion();
            QVERIFY(!version.isEmpty());
            QCOMPARE(r.out, ("corvane-list " + version + "\n").toUtf8());
        }
    }

    // With -0 every row ends with a NUL byte, so a name with a newline stays
    // one row.
    void nulEndedRowsKeepNewlines()
    {
        const QString archive = m_fixtures + QStringLiteral("/newline.zip");
        const ListerRun r = runLister({QStringLiteral("-0"), archive}, m_folder->temp());
        QVERIFY(r.ended);
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.endsWith('\0'));
        QList<QByteArray> rows = r.out.split('\0');
        rows.removeLast(); // after the last NUL
        const QByteArray prefix = archive.toUtf8() + '/';
        QCOMPARE(rows, (QList<QByteArray>{prefix + "line one\nline two.txt", prefix + "plain.txt"}));

        // With LF ends the newline inside the name is written as "?", so
        // every row is still one line.
        const ListerRun lf = runLister({archive}, m_folder->temp());
        QCOMPARE(lf.out.count('\n'), 2);
        QVERIFY(lf.out.contains(prefix + "line one?line two.txt\n"));
    }

    // A folder PATH is searched as the window's folder add searches it:
    // breadth-first, each folder's files in listing order, names beginning
    // with "~" left out, the extension matched without regard to case, "*"
    // taking every file.
    void folderSearch_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("archives");
        QTest::addColumn<int>("status");
        const QStringList zips{QStringLiteral("A.zip"), QStringLiteral("b.zip"), QStringLiteral("sub/c.zip"),
                               QStringLiteral("Zeta/e.ZIP"), QStringLiteral("sub/deeper/d.zip")};
        QTest::newRow("default zip") << QStringList() << zips << 0;
        QTest::newRow("--ext zip") << QStringList{QStringLiteral("--ext"), QStringLiteral("zip")} << zips << 0;
        QTest::newRow("--ext=ZIP") << QStringList{QStringLiteral("--ext=ZIP")} << zips << 0;
        QTest::newRow("--ext tar") << QStringList{QStringLiteral("--ext"), QStringLiteral("tar")}
                                   << QStringList{QStringLiteral("sub/f.tar")} << 0;
        // notes.txt is no archive: listed as a problem, no rows.
        QTest::newRow("--ext *") << QStringList{QStringLiteral("--ext"), QStringLiteral("*")}
                                 << QStringList{QStringLiteral("A.zip"),      QStringLiteral("b.zip"),
                                                QStringLiteral("sub/c.zip"),  QStringLiteral("sub/f.tar"),
                                                QStringLiteral("Zeta/e.ZIP"), QStringLiteral("sub/deeper/d.zip")}
                                 << 1;
        QTest::newRow("--ext none found")
            << QStringList{QStringLiteral("--ext"), QStringLiteral("rar")} << QStringList() << 0;
    }

    void folderSearch()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, archives);
        QFETCH(int, status);
        const QString tree = m_folder->filePath(QStringLiteral("tree"));
        QCOMPARE(runPython(QString::fromUtf8(BuildSearchTree), {tree}), 0);

        const ListerRun r = runLister(options + QStringList{tree}, m_folder->temp());
        QVERIFY(r.ended);
        QCOMPARE(r.status, status);
        QStringList expected;
        for (const QString& a : archives)
            expected << tree + QLatin1Char('/') + a + QStringLiteral("/inner.txt");
        QStringList rows = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
        QCOMPARE(rows.takeLast(), QString());
        QCOMPARE(rows, expected);
        if (status == 1)
            QVERIFY2(r.err.contains(("corvane-list: " + tree + "/notes.txt: Not listed: ").toUtf8()), r.err);

        // A folder given with a trailing "/" gives the same rows.
        const ListerRun slash = runLister(options + QStringList{tree + QLatin1Char('/')}, m_folder->temp());
        QCOMPARE(slash.out, r.out);
    }

    // A signal stops the archiver, the run folder goes, and the lister ends
    // with 128 + the signal's number. Rows on standard output show that the
    // run stopped where it was; with -o the file is left as it was.
    void signalStopsCleanly_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("batched");
        QTest::newRow("SIGINT") << int(SIGINT) << false << false;
        QTest::newRow("SIGTERM") << int(SIGTERM) << false << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false << false;
        QTest::newRow("SIGINT, -o") << int(SIGINT) << true << false;
        // Archives of other names: one archiver extracts a batch of them.
        QTest::newRow("SIGINT, a batch") << int(SIGINT) << false << true;
        QTest::newRow("SIGTERM, a batch, -o") << int(SIGTERM) << true << true;
    }

    void signalStopsCleanly()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, toFile);
        QFETCH(bool, batched);
        const QString slow = m_folder->filePath(QStringLiteral("zeros.zip"));
        QVERIFY(writeSlowZip(slow));
        const QString target = m_folder->filePath(QStringLiteral("kept.txt"));
        writeTestFile(target, "the old file\n");

        // The same slow archive many times over, so the run lasts well past
        // the signal.
        constexpr int Archives = 40;
        // Extracted, not read from its index: the signal must meet a
        // running archiver. One archiver, under TEMP: the one seen extracting
        // is then the one stopped.
        QStringList arguments{QStringLiteral("--extract"), QStringLiteral("--jobs=1"),
                              QStringLiteral("--temp-scratch")};
        if (toFile)
            arguments << QStringLiteral("-o") << target;
        QStringList archives;
        for (int i = 0; i < Archives; ++i) {
            archives << (batched ? m_folder->filePath(QStringLiteral("zeros-%1.zip").arg(i)) : slow);
            if (batched)
                QVERIFY(QFile::link(slow, archives.last()));
        }
        arguments << archives;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), m_folder->temp());
        p.setProcessEnvironment(env);
        p.start(Lister, arguments);
        QVERIFY(p.waitForStarted(30000));

        // The extraction is under way: the run folder is there, the archiver
        // runs from it and has begun to write.
        const QByteArray temp = bytesOf(m_folder->temp());
        auto extracting = [&] {
            QDirIterator it(m_folder->temp(), {QStringLiteral("zeros.bin")}, QDir::Files, QDirIterator::Subdirectories);
            return it.hasNext() && !processesMentioning(temp).isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(extracting(), 120000);
        QCOMPARE(entriesOf(m_folder->temp()).filter(QRegularExpression(QStringLiteral("^corvane-run-"))).size(), 1);

        QCOMPARE(::kill(static_cast<pid_t>(p.processId()), signalNumber), 0);
        QVERIFY2(p.waitForFinished(20000), "the lister did not end after the signal");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 128 + signalNumber);
        QVERIFY2(entriesOf(m_folder->temp()).isEmpty(), qPrintable(entriesOf(m_folder->temp()).join(QLatin1Char(' '))));
        const QStringList left = processesMentioning(temp);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));

        const QByteArray out = p.readAllStandardOutput();
        if (toFile) {
            QVERIFY(out.isEmpty());
            QCOMPARE(readAll(target), QByteArray("the old file\n"));
            // temp, zeros.zip, kept.txt (and the links): no temporary file left
            QCOMPARE(entriesOf(m_folder->path()).size(), 3 + (batched ? Archives : 0));
        } else if (batched) {
            // Whole rows of archives whose turn came, in the list's order;
            // the batch that was stopped gives none of its unfinished ones.
            int k = 0;
            for (const QByteArray& row : out.split('\n')) {
                if (row.isEmpty())
                    continue;
                while (k < Archives && row != bytesOf(archives[k]) + "/zeros.bin")
                    ++k;
                QVERIFY2(k < Archives, row.constData());
                ++k;
            }
        } else {
            // One row per archive reached (the stopped one included, with
            // what it had extracted): the rest of the list was never started.
            const QByteArray row = bytesOf(slow) + "/zeros.bin\n";
            QVERIFY(!out.isEmpty());
            QCOMPARE(out.size() % row.size(), 0);
            QCOMPARE(out.count(row) * row.size(), out.size());
            QVERIFY2(out.count(row) < Archives, qPrintable(QString::number(out.count(row))));
        }
    }

    // The window's Escape in the middle of a batch: the batch's archiver
    // ends, the run folder goes, and the rows are those of the archives
    // whose turn came, in the list's order.
    void escapeStopsABatchedWindowRun()
    {
        const QString slow = m_folder->filePath(QStringLiteral("zeros.zip"));
        QVERIFY(writeSlowZip(slow));
        constexpr int Archives = 40;
        QStringList archives;
        for (int i = 0; i < Archives; ++i) {
            archives << m_folder->filePath(QStringLiteral("zeros-%1.zip").arg(i));
            QVERIFY(QFile::link(slow, archives.last()));
        }
        FakePlatform fp;
        SpawnedProcessLauncher processes;
        EmbeddedResourceStore resources;
        fp.platform().processes = &processes;
        fp.platform().resources = &resources;
        // Batches, one archiver, everything under TEMP (which cleanup()
        // finds empty, or the test fails).
        for (const auto& [key, value] :
             {std::pair{"BatchExtraction", "1"}, {"ExtractionJobs", "1"}, {"RamScratch", "0"}})
            fp.settings.values.insert(QStringLiteral("Harrowdel/Corvane/") + QLatin1String(key), QLatin1String(value));
        const QByteArray temp = bytesOf(m_folder->temp());
        QByteArray rows;
        {
            MainWindow w(fp.platform());
            w.show();
            w.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&w));
            w.archiveList().appendMany(archives);
            // The archiver of a batch: its list file is named on its command line.
            auto batchRunning = [&] {
                for (const QString& process : processesMentioning(temp)) {
                    if (process.contains(QStringLiteral("-ai@")))
                        return true;
                }
                return false;
            };
            QEventLoop loop;
            connect(&w.listingRun(), &ListingRun::finished, &loop, &QEventLoop::quit);
            w.startListing();
            QVERIFY(w.listingBusy());
            QTRY_VERIFY_WITH_TIMEOUT(batchRunning(), 120000);
            QTest::keyClick(&w, Qt::Key_Escape);
            QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a hang is the fault
            if (w.listingBusy())
                loop.exec();
            QVERIFY2(!w.listingBusy(), "the run did not end after Escape");
            const QStringList left = processesMentioning(temp);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char('\n'))));
            QVERIFY2(entriesOf(m_folder->temp()).isEmpty(),
                     qPrintable(entriesOf(m_folder->temp()).join(QLatin1Char(' '))));
            for (int i = 0; i < w.results().count(); ++i)
                rows += w.results().textAt(i).toUtf8() + '\n';
        }
        // Whole rows of archives whose turn came, in the list's order, and
        // not all of them.
        int k = 0;
        int listed = 0;
        for (const QByteArray& row : rows.split('\n')) {
            const QByteArray& line = row;
            if (line.isEmpty())
                continue;
            while (k < Archives && line != bytesOf(archives[k]) + "/zeros.bin")
                ++k;
            QVERIFY2(k < Archives, line.constData());
            ++k;
            ++listed;
        }
        QVERIFY2(listed < Archives, qPrintable(QString::number(listed)));
    }

    // On a terminal the progress line names each archive and is wiped at the
    // end; redirected error output never gets it (see exitStatus, where
    // standard error of a clean run is empty).
    void progressLineOnTerminal()
    {
        const QString first = m_fixtures + QStringLiteral("/notes.zip");
        const QString second = m_fixtures + QStringLiteral("/sample.7z");
        const QString out = m_folder->filePath(QStringLiteral("rows.txt"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TEMP"), m_folder->temp());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QString::fromUtf8(RunOnTerminal), out, Lister, first, second});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray tty = readAll(out + QStringLiteral(".tty"));
        QVERIFY2(tty.contains("\r\033[K[1/2] " + first.toUtf8()), tty.constData());
        QVERIFY2(tty.contains("\r\033[K[2/2] " + second.toUtf8()), tty.constData());
        QVERIFY(tty.endsWith("\r\033[K"));
        // The rows went to standard output alone.
        QVERIFY(readAll(out).contains((second + QStringLiteral("/dir/x.txt\n")).toUtf8()));
        QVERIFY(!tty.contains("x.txt"));
    }

    // The lister runs without a display: it links neither Qt Gui nor Qt
    // Widgets.
    void needsNoDisplayLibraries()
    {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {Lister});
        QVERIFY(ldd.waitForFinished(60000));
        QCOMPARE(ldd.exitCode(), 0);
        const QByteArray libraries = ldd.readAllStandardOutput();
        QVERIFY2(libraries.contains("libQt6Core"), libraries.constData());
        QVERIFY2(!QString::fromUtf8(libraries).contains(
                     QRegularExpression(QStringLiteral("Qt6(Gui|Widgets)"), QRegularExpression::CaseInsensitiveOption)),
                 libraries.constData());
    }

private:
    std::optional<TestFolder> m_fixtureFolder;
    QString m_fixtures;
    std::optional<ListerFolder> m_folder;
};

int main(int argc, char** argv)
{
    // Without a session runtime folder Qt makes one under the temporary
    // folder and leaves it there; this test gives it one that goes with it.
    std::unique_ptr<QTemporaryDir> runtime;
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<QTemporaryDir>();
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestCommandLine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_command_line.moc"
