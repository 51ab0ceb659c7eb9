// The wording of corvane-list's problem lines on standard error, over the
// kinds of problems: each is "corvane-list: PATH: Reason" (or
// "corvane-list: Reason" when no path applies), PATH exactly as the user gave
// it, the reason beginning with a capital letter, and nothing of the window's
// report (procedure locations, step numbers) or of the run's private folder.
#include "lister_process.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtTest>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

const QString Lister = QStringLiteral(CORVANE_LIST_PROGRAM);

// A zip of a few files, the same zip cut off in the middle, and a text file.
const char* const BuildFixtures = R"PY(
import os, random, sys, zipfile
root = sys.argv[1]
rng = random.Random(7)
with zipfile.ZipFile(os.path.join(root, "good.zip"), "w", compression=zipfile.ZIP_DEFLATED) as z:
    for n in range(4):
        z.writestr("part%d.bin" % n, bytes(rng.getrandbits(8) for _ in range(20000)))
data = open(os.path.join(root, "good.zip"), "rb").read()
open(os.path.join(root, "damaged.zip"), "wb").write(data[: len(data) // 2])
open(os.path.join(root, "a.txt"), "w").write("plain words, no archive\n")
os.mkdir(os.path.join(root, "list-folder"))
os.mkfifo(os.path.join(root, "fifo.zip"))
)PY";

struct Run {
    bool ended = false;
    int status = -1;
    QByteArray err;
};

// Runs the lister in folder with TEMP set to temp; closedOutput closes its
// standard output before it starts.
Run runIn(const QString& folder, const QStringList& arguments, const QString& temp, bool closedOutput)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), temp);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    if (closedOutput)
        p.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(Lister, arguments);
    Run r;
    if (!p.waitForStarted(30000))
        return r;
    r.ended = p.waitForFinished(180000);
    if (!r.ended) {
        p.kill();
        p.waitForFinished(30000);
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class TestCommandLineProblems : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(Lister).isExecutable(), qPrintable(Lister));
        m_folder.emplace();
        QVERIFY(m_folder->isValid());
        m_fixtures = m_folder->filePath(QStringLiteral("fixtures"));
        QVERIFY(QDir().mkpath(m_fixtures));
        QProcess python;
        python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(BuildFixtures), m_fixtures});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    }

    void cleanupTestCase()
    {
        // The listing's run folders are gone: nothing but what the test made.
        QCOMPARE(m_folder->leftInTemp(), QStringList());
        m_folder.reset();
    }

    void problemLines_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("closedOutput");
        QTest::addColumn<int>("status");
        // The first line of standard error, whole; "@" stands for the
        // fixtures' folder. Ending in a blank: only its beginning is fixed
        // (the archiver's own words follow).
        QTest::addColumn<QString>("firstLine");

        QTest::newRow("missing path, relative")
            << QStringList{"missing.zip"} << false << 1 << "corvane-list: missing.zip: No such file or directory";
        QTest::newRow("missing path, absolute")
            << QStringList{"@/missing.zip"} << false << 1 << "corvane-list: @/missing.zip: No such file or directory";
        QTest::newRow("not a regular file") << QStringList{"fifo.zip"} << false << 1
                                            << "corvane-list: fifo.zip: Not a regular file or folder; not listed";
        QTest::newRow("damaged archive, relative, extracted")
            << QStringList{"--extract", "damaged.zip"} << false << 1 << "corvane-list: damaged.zip: ";
        QTest::newRow("damaged archive, relative, index read")
            << QStringList{"damaged.zip"} << false << 1 << "corvane-list: damaged.zip: ";
        QTest::newRow("not an archive, relative") << QStringList{"--extract", "a.txt"} << false << 1
                                                  << "corvane-list: a.txt: Not listed: Cannot open the file as archive";
        QTest::newRow("not an archive, relative with a folder")
            << QStringList{"--extract", "../fixtures/a.txt"} << false << 1
            << "corvane-list: ../fixtures/a.txt: Not listed: Cannot open the file as archive";
        QTest::newRow("not an archive, absolute")
            << QStringList{"--extract", "@/a.txt"} << false << 1
            << "corvane-list: @/a.txt: Not listed: Cannot open the file as archive";
        QTest::newRow("missing list file") << QStringList{"--files-from", "no-list.txt"} << false << 2
                                           << "corvane-list: no-list.txt: No such file or directory";
        QTest::newRow("unreadable list file")
            << QStringList{"--files-from", "list-folder"} << false << 2 << "corvane-list: list-folder: Is a directory";
        QTest::newRow("output file in a missing folder")
            << QStringList{"-o", "no-folder/rows.txt", "good.zip"} << false << 1
            << "corvane-list: no-folder/rows.txt: No such file or directory";
        QTest::newRow("closed standard output")
            << QStringList{"good.zip"} << true << 1 << "corvane-list: standard output: Bad file descriptor";
        QTest::newRow("usage error") << QStringList{"--frobnicate", "good.zip"} << false << 2
                                     << "corvane-list: Unknown option --frobnicate";
        QTest::newRow("no PATH") << QStringList{"--extract"} << false << 2 << "corvane-list: No PATH given";
    }

    void problemLines()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, closedOutput);
        QFETCH(int, status);
        QFETCH(QString, firstLine);
        for (QString& a : arguments)
            a.replace(QLatin1Char('@'), m_fixtures);
        firstLine.replace(QLatin1Char('@'), m_fixtures);

        const Run r = runIn(m_fixtures, arguments, m_folder->temp(), closedOutput);
        QVERIFY(r.ended);
        QCOMPARE(r.status, status);
        const QStringList lines = QString::fromUtf8(r.err).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty(), "no problem line");
        if (firstLine.endsWith(QLatin1Char(' ')))
            QVERIFY2(lines.first().startsWith(firstLine), r.err.constData());
        else
            QCOMPARE(lines.first(), firstLine);

        // Every problem line, of any kind: the lister's name, then the
        // subject as given (no run folder), then a reason that begins with a
        // capital letter and names no procedure of the window.
        static const QRegularExpression form(QStringLiteral("^corvane-list: (.+: )?[A-Z]"));
        for (const QString& line : lines) {
            if (status == 2 && !line.startsWith(QLatin1String("corvane-list: ")))
                continue; // the usage lines after a usage error
            QVERIFY2(form.match(line).hasMatch(), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("(in ")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String(" step ")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("Trelmix")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("corvane-run-")), qPrintable(line));
            // A path given relative is never told by its absolute path.
            if (!arguments.join(QLatin1Char(' ')).contains(m_fixtures))
                QVERIFY2(!line.contains(m_fixtures), qPrintable(line));
        }
    }

private:
    std::optional<ListerFolder> m_folder;
    QString m_fixtures;
};

QTEST_GUILESS_MAIN(TestCommandLineProblems)
#include "tst_command_line_problems.moc"
