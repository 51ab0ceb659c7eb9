// corvane-list's rows as lines: names that hold control characters (a CR
// and LF, a TAB, an ESC) stay one line each, written with "?" for those
// characters in LF and CR LF output and in a file, byte for byte as the
// window saves them; with NUL ends they are written raw. A pipe given to -o
// is written into, and one without a reader fails at once.
#include "fake_platform.h"
#include "lister_process.h"
#include "platform/app_title.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/resource_store.h"
#include "platform/system_services.h"
#include "platform/unique_fd.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

const QString Lister = QStringLiteral(CORVANE_LIST_PROGRAM);

// Runs the lister built with this project.
ListerRun runLister(const QStringList& arguments, const QString& temp, int timeoutMs = 180000)
{
    return corvane::runLister(Lister, arguments, temp, timeoutMs);
}

// The lines of a text, each without its end, sorted; the text must end with
// a line end.
QList<QByteArray> linesOf(const QByteArray& text, const QByteArray& end)
{
    QList<QByteArray> lines = linesEndedBy(text, end);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The names of the archive's entries, as bytes, and as they are written in
// a line. Python quotes with double quotes only (moc reads a raw string as a
// plain one).
const char* const BuildArchive = R"PY(
import io, os, sys, tarfile
names = [b"a\r\n/etc/passwd", b"tab\there.txt", b"esc\x1b[2Jclear.txt", b"del\x7f.txt",
         b"caf\xe9\x01.txt", b"plain.txt"]
with tarfile.open(os.path.join(sys.argv[1], "controls.tar"), "w", format=tarfile.GNU_FORMAT,
                  encoding="utf-8", errors="surrogateescape") as t:
    for name in names:
        info = tarfile.TarInfo(name.decode("utf-8", "surrogateescape"))
        info.size = 1
        t.addfile(info, io.BytesIO(b"x"))
)PY";

const QList<QByteArray> RawNames{QByteArray("a\r\n/etc/passwd"),    QByteArray("tab\there.txt"),
                                 QByteArray("esc\x1b[2Jclear.txt"), QByteArray("del\x7f.txt"),
                                 QByteArray("caf\xe9\x01.txt"),     QByteArray("plain.txt")};
const QList<QByteArray> ShownNames{QByteArray("a?\?/etc/passwd"),  QByteArray("tab?here.txt"),
                                   QByteArray("esc?[2Jclear.txt"), QByteArray("del?.txt"),
                                   QByteArray("caf\xe9?.txt"),     QByteArray("plain.txt")};

} // namespace

class TestCommandLineText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setApplicationTitle(QStringLiteral("Corvane"));
        QVERIFY2(QFileInfo(Lister).isExecutable(), qPrintable(Lister));
        // TEMP of the lister and of the window's runs alike.
        m_folder.emplace(ListerFolder::Temp::ThisProcessToo);
        QVERIFY(m_folder->isValid());
        QCOMPARE(runPython(QString::fromUtf8(BuildArchive), {m_folder->path()}), 0);
        m_archive = m_folder->filePath(QStringLiteral("controls.tar"));
    }

    void cleanupTestCase() { m_folder.reset(); }

    // Every run removes what it made in the temporary folder.
    void cleanup()
    {
        const QStringList left = m_folder->leftInTemp();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
        for (const QString& name :
             QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (name != QLatin1String("controls.tar") && name != QLatin1String("temp"))
                fs::removeTree(m_folder->filePath(name));
        }
    }

    // Each entry is one line, whatever its name holds: with LF and CR LF
    // ends the control characters are written as "?" (the raw byte of a name
    // that is not UTF-8 kept), with NUL ends the names are raw; to standard
    // output and to a file alike.
    void rowsAsLines_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<bool>("toFile");
        QTest::addColumn<bool>("raw");
        QTest::newRow("LF, standard output") << QStringList() << QByteArray("\n") << false << false;
        QTest::newRow("CR LF, standard output")
            << QStringList{QStringLiteral("--crlf")} << QByteArray("\r\n") << false << false;
        QTest::newRow("LF, file") << QStringList() << QByteArray("\n") << true << false;
        QTest::newRow("CR LF, file") << QStringList{QStringLiteral("--crlf")} << QByteArray("\r\n") << true << false;
        QTest::newRow("NUL, standard output")
            << QStringList{QStringLiteral("-0")} << QByteArray(1, '\0') << false << true;
        QTest::newRow("NUL, file") << QStringList{QStringLiteral("-0")} << QByteArray(1, '\0') << true << true;
    }
    void rowsAsLines()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, lineEnd);
        QFETCH(bool, toFile);
        QFETCH(bool, raw);
        const QString target = m_folder->filePath(QStringLiteral("rows.txt"));
        if (toFile)
            options << QStringLiteral("-o") << target;

        const ListerRun r = runLister(options + QStringList{m_archive}, m_folder->temp());

        QVERIFY(r.ended);
        QVERIFY2(r.status == 0, r.err.constData());
        const QByteArray text = toFile ? readAll(target) : r.out;
        if (toFile)
            QVERIFY(r.out.isEmpty());
        QList<QByteArray> expected;
        for (const QByteArray& name : raw ? RawNames : ShownNames)
            expected << bytesOf(m_archive) + '/' + name;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(linesOf(text, lineEnd), expected);
        if (!raw) // nothing but the line ends breaks a line
            QCOMPARE(text.count('\n'), expected.size());
    }

    // The window lists the archive and saves its rows; the lister writes the
    // very same bytes with --crlf, to standard output and to a file.
    void windowAndListerWriteTheSameBytes()
    {
        FakePlatform fp;
        SpawnedProcessLauncher processes;
        EmbeddedResourceStore resources;
        fp.platform().processes = &processes;
        fp.platform().resources = &resources;
        const QString saved = m_folder->filePath(QStringLiteral("window.txt"));
        {
            MainWindow w(fp.platform());
            w.archiveList().appendMany({m_archive});
            listAndWait(w, 120000);
            QVERIFY(!w.listingBusy());
            QCOMPARE(w.results().count(), int(RawNames.size()));
            fp.dialogs.saveAnswers.push_back(saved);
            w.saveResults();
        }
        const QByteArray expected = readAll(saved);
        QCOMPARE(expected.count("\r\n"), RawNames.size());
        QVERIFY(expected.contains(bytesOf(m_archive) + "/a?\?/etc/passwd\r\n"));

        const ListerRun out = runLister({QStringLiteral("--crlf"), m_archive}, m_folder->temp());
        QVERIFY(out.ended);
        QCOMPARE(out.out, expected);
        const QString file = m_folder->filePath(QStringLiteral("lister.txt"));
        const ListerRun toFile =
            runLister({QStringLiteral("--crlf"), QStringLiteral("-o"), file, m_archive}, m_folder->temp());
        QVERIFY(toFile.ended);
        QCOMPARE(toFile.status, 0);
        QCOMPARE(readAll(file), expected);
    }

    // -o naming a pipe: the rows go into the pipe, which stays a pipe; with
    // no program reading from it the lister says so and ends at once instead
    // of waiting for a reader.
    void outputToAPipe_data()
    {
        QTest::addColumn<bool>("reader");
        QTest::newRow("with a reader") << true;
        QTest::newRow("without a reader") << false;
    }
    void outputToAPipe()
    {
        QFETCH(bool, reader);
        const QString pipe = m_folder->filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(encodeNativePath(pipe).c_str(), 0600), 0);
        UniqueFd readEnd;
        if (reader) {
            readEnd.reset(::open(encodeNativePath(pipe).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            QVERIFY(readEnd.isValid());
        }

        // The rows are fewer than a pipe holds: they wait in it until read.
        const ListerRun r = runLister({QStringLiteral("-o"), pipe, m_archive}, m_folder->temp(), 60000);

        QVERIFY2(r.ended, "the lister waited for a reader");
        struct stat st {};
        QCOMPARE(::lstat(encodeNativePath(pipe).c_str(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        QVERIFY(r.out.isEmpty());
        if (reader) {
            QVERIFY2(r.status == 0, r.err.constData());
            QByteArray received;
            char chunk[65536];
            for (ssize_t n; (n = ::read(readEnd.get(), chunk, sizeof chunk)) > 0;)
                received.append(chunk, n);
            QList<QByteArray> expected;
            for (const QByteArray& name : ShownNames)
                expected << bytesOf(m_archive) + '/' + name;
            std::sort(expected.begin(), expected.end());
            QCOMPARE(linesOf(received, "\n"), expected);
        } else {
            QCOMPARE(r.status, 1);
            QCOMPARE(r.err, "corvane-list: " + bytesOf(pipe) + ": No program is reading from the pipe\n");
        }
    }

private:
    std::optional<ListerFolder> m_folder;
    QString m_archive;
};

QTEST_MAIN(TestCommandLineText)
#include "tst_command_line_text.moc"
