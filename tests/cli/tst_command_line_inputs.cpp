// corvane-list's inputs: PATHs read from a list (--files-from FILE, "-" for
// standard input, NUL-separated with -0), extensions given as comma lists
// and repeated --ext options (and refused when the folder search cannot
// match them), and a standard output or input closed by the caller.
#include "lister_process.h"
#include "platform/native_path.h"
#include "process_watch.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include <initializer_list>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;

namespace {

const QString Lister = QStringLiteral(CORVANE_LIST_PROGRAM);

// Archives of one file each, named after the archive, and a folder tree for
// the extension search: one archive per depth, so the search's order does
// not depend on the order a folder lists its files in.
const char* const BuildFixtures = R"PY(
import io, os, sys, tarfile, zipfile
root = sys.argv[1]
def zip_with(path, inner):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(inner, "x")
zip_with(os.path.join(root, "a.zip"), "one.txt")
zip_with(os.path.join(root, "b.zip"), "two.txt")
zip_with(os.path.join(root, "new\nline.zip"), "three.txt")
tree = os.path.join(root, "tree")
os.makedirs(os.path.join(tree, "sub", "deeper"))
zip_with(os.path.join(tree, "a.zip"), "inner.txt")
zip_with(os.path.join(tree, "sub", "b.jar"), "inner.txt")
with tarfile.open(os.path.join(tree, "sub", "deeper", "c.TAR"), "w") as t:
    info = tarfile.TarInfo("inner.txt")
    info.size = 1
    t.addfile(info, io.BytesIO(b"x"))
)PY";

// Runs the lister with TEMP set to temp, standard input fed with input, and
// the given standard descriptors closed in the lister before it starts.
ListerRun runWithInput(const QStringList& arguments, const QString& temp, const QByteArray& input,
                       const QList<int>& closedDescriptors = {})
{
    return runListerWithInput(Lister, arguments, temp, input, closedDescriptors);
}

// The parts, each ended by a NUL byte.
QByteArray nulEnded(std::initializer_list<QByteArray> parts)
{
    QByteArray bytes;
    for (const QByteArray& part : parts)
        bytes += part + '\0';
    return bytes;
}

} // namespace

class TestCommandLineInputs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(Lister).isExecutable(), qPrintable(Lister));
        m_fixtureFolder.emplace();
        QVERIFY(m_fixtureFolder->isValid());
        m_fixtures = m_fixtureFolder->path();
        QCOMPARE(runPython(QString::fromUtf8(BuildFixtures), {m_fixtures}), 0);
    }

    void cleanupTestCase() { m_fixtureFolder.reset(); }

    // Each test's run folders go to a temporary folder of its own, which
    // must be empty again when the lister has ended.
    void init()
    {
        m_folder.emplace();
        QVERIFY(m_folder->isValid());
    }

    void cleanup()
    {
        const QStringList left = m_folder->leftInTemp();
        m_folder.reset();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // "@name" in arguments, list and input stands for the fixture's path;
    // "@list" for the list file. The rows must come in the order the
    // archives are named, the list's archives at the list's place.
    void pathLists_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("list");  // the list file's bytes
        QTest::addColumn<QByteArray>("input"); // standard input's bytes
        QTest::addColumn<QByteArray>("rows");  // with "@" for the fixture folder
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("error"); // a part of standard error

        const QByteArray ab = "@/a.zip/one.txt\n@/b.zip/two.txt\n";
        QTest::newRow("list file") << QStringList{"--files-from", "@list"} << QByteArray("@/a.zip\n@/b.zip\n")
                                   << QByteArray() << ab << 0 << QByteArray();
        QTest::newRow("--files-from=FILE, no last newline, empty lines")
            << QStringList{"--files-from=@list"} << QByteArray("\n@/a.zip\n\n@/b.zip") << QByteArray() << ab << 0
            << QByteArray();
        QTest::newRow("--files-from -") << QStringList{"--files-from", "-"} << QByteArray()
                                        << QByteArray("@/a.zip\n@/b.zip\n") << ab << 0 << QByteArray();
        QTest::newRow("a lone -") << QStringList{"-"} << QByteArray() << QByteArray("@/a.zip\n@/b.zip\n") << ab << 0
                                  << QByteArray();
        // NUL-separated: a name holding a newline is one path.
        QTest::newRow("-0, NUL-separated list")
            << QStringList{"-0", "--files-from", "@list"} << nulEnded({"@/new\nline.zip", "@/a.zip"}) << QByteArray()
            << nulEnded({"@/new\nline.zip/three.txt", "@/a.zip/one.txt"}) << 0 << QByteArray();
        QTest::newRow("--null, standard input")
            << QStringList{"--null", "-"} << QByteArray() << nulEnded({"@/b.zip", "@/new\nline.zip"})
            << nulEnded({"@/b.zip/two.txt", "@/new\nline.zip/three.txt"}) << 0 << QByteArray();
        // Without -0 the same list is split at the newline: two missing paths.
        QTest::newRow("newline-separated name with a newline")
            << QStringList{"--files-from", "@list"} << QByteArray("@/new\nline.zip\n") << QByteArray() << QByteArray()
            << 1 << QByteArray("@/new: No such file or directory");
        QTest::newRow("list between PATHs keeps its place")
            << QStringList{"@/b.zip", "--files-from", "@list", "@/b.zip"} << QByteArray("@/a.zip\n") << QByteArray()
            << QByteArray("@/b.zip/two.txt\n@/a.zip/one.txt\n@/b.zip/two.txt\n") << 0 << QByteArray();
        QTest::newRow("file list and standard input")
            << QStringList{"-", "--files-from", "@list"} << QByteArray("@/a.zip\n") << QByteArray("@/b.zip\n")
            << QByteArray("@/b.zip/two.txt\n@/a.zip/one.txt\n") << 0 << QByteArray();
        QTest::newRow("empty list: nothing to do") << QStringList{"--files-from", "@list"} << QByteArray()
                                                   << QByteArray() << QByteArray() << 0 << QByteArray();
        QTest::newRow("missing list file")
            << QStringList{"--files-from", "@/missing.txt", "@/a.zip"} << QByteArray() << QByteArray() << QByteArray()
            << 2 << QByteArray("corvane-list: @/missing.txt: No such file or directory\n");
        QTest::newRow("standard input twice")
            << QStringList{"-", "--files-from", "-"} << QByteArray() << QByteArray("@/a.zip\n") << QByteArray() << 2
            << QByteArray("corvane-list: Standard input can give only one list");
        QTest::newRow("--files-from without a value")
            << QStringList{"@/a.zip", "--files-from"} << QByteArray() << QByteArray() << QByteArray() << 2
            << QByteArray("corvane-list: Option --files-from needs a file name");
    }

    void pathLists()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, rows);
        QFETCH(int, status);
        QFETCH(QByteArray, error);
        const QString listFile = m_folder->filePath(QStringLiteral("list"));
        const QByteArray fixtures = QFile::encodeName(m_fixtures);
        writeTestFile(listFile, QByteArray(list).replace('@', fixtures));
        for (QString& a : arguments)
            a.replace(QStringLiteral("@list"), listFile).replace(QLatin1Char('@'), m_fixtures);

        const ListerRun r = runWithInput(arguments, m_folder->temp(), QByteArray(input).replace('@', fixtures));
        QVERIFY(r.ended);
        QCOMPARE(r.out, QByteArray(rows).replace('@', fixtures));
        QVERIFY2(r.err.contains(QByteArray(error).replace('@', fixtures)), r.err.constData());
        QCOMPARE(r.status, status);
    }

    // Extensions add up, from comma lists and from repeated --ext options;
    // the folder is still searched once, in its order, each file listed
    // once whatever number of extensions it matches, case ignored.
    void extensions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("archives");
        const QString a = QStringLiteral("a.zip"), b = QStringLiteral("sub/b.jar"),
                      c = QStringLiteral("sub/deeper/c.TAR");
        QTest::newRow("one extension") << QStringList{"--ext", "jar"} << QStringList{b};
        QTest::newRow("comma list") << QStringList{"--ext", "zip,jar"} << QStringList{a, b};
        QTest::newRow("repeated, the search's order")
            << QStringList{"--ext", "jar", "--ext", "zip"} << QStringList{a, b};
        QTest::newRow("comma list and repeat, --ext=")
            << QStringList{"--ext=tar,jar", "--ext=ZIP"} << QStringList{a, b, c};
        QTest::newRow("the same extension twice") << QStringList{"--ext", "zip,ZIP", "--ext", "zip"} << QStringList{a};
        QTest::newRow("wildcards") << QStringList{"--ext", "t?r,j*"} << QStringList{b, c};
        QTest::newRow("* among others") << QStringList{"--ext", "jar,*"} << QStringList{a, b, c};
        QTest::newRow("default zip") << QStringList() << QStringList{a};
    }

    void extensions()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, archives);
        const QString tree = m_fixtures + QStringLiteral("/tree");
        const ListerRun r = runWithInput(options + QStringList{tree}, m_folder->temp(), QByteArray());
        QVERIFY(r.ended);
        QVERIFY2(r.err.isEmpty(), r.err.constData());
        QCOMPARE(r.status, 0);
        QStringList expected;
        for (const QString& archive : archives)
            expected << tree + QLatin1Char('/') + archive + QStringLiteral("/inner.txt");
        QStringList rows = QString::fromUtf8(r.out).split(QLatin1Char('\n'));
        QCOMPARE(rows.takeLast(), QString());
        QCOMPARE(rows, expected);
    }

    // An extension the folder search could never match is a usage error,
    // not a run that quietly finds nothing; nothing is listed, also of the
    // archives named directly.
    void unmatchableExtensions_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("[") << QStringList{"--ext", "[tz]ip"} << QByteArray(": The folder search cannot match \"[\"");
        QTest::newRow("]") << QStringList{"--ext", "zip]"} << QByteArray("cannot match \"]\"");
        QTest::newRow("{ in a later --ext")
            << QStringList{"--ext", "zip", "--ext", "{zip,7z}"} << QByteArray("cannot match \"{\"");
        QTest::newRow("}") << QStringList{"--ext=7z}"} << QByteArray("cannot match \"}\"");
        QTest::newRow("/") << QStringList{"--ext", "tar/gz"} << QByteArray("cannot match \"/\"");
        QTest::newRow("TAB") << QStringList{"--ext", "zi\tp"} << QByteArray(": A control character");
        QTest::newRow("empty part, end") << QStringList{"--ext", "zip,"}
                                         << QByteArray(": An extension in the list is empty");
        QTest::newRow("empty part, start")
            << QStringList{"--ext", ",zip"} << QByteArray(": An extension in the list is empty");
        QTest::newRow("empty part, middle")
            << QStringList{"--ext", "zip,,7z"} << QByteArray(": An extension in the list is empty");
    }

    void unmatchableExtensions()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, error);
        const ListerRun r = runWithInput(
            options + QStringList{m_fixtures + QStringLiteral("/tree"), m_fixtures + QStringLiteral("/a.zip")},
            m_folder->temp(), QByteArray());
        QVERIFY(r.ended);
        QCOMPARE(r.status, 2);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.startsWith("corvane-list: --ext "), r.err.constData());
        QVERIFY2(r.err.contains(error), r.err.constData());
        QVERIFY2(r.err.contains("Try 'corvane-list --help'"), r.err.constData());
    }

    // A standard output closed by the caller (corvane-list ... >&-) is
    // reported before anything is listed; it is no obstacle when the rows go
    // to a file. A closed standard input is reported when a list is read
    // from it.
    void closedStandardStreams_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QList<int>>("closed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("error");
        QTest::addColumn<bool>("rowsInFile");
        const QByteArray badOutput = "corvane-list: standard output: Bad file descriptor\n";
        QTest::newRow("rows to a closed standard output")
            << QStringList{"@/a.zip"} << QList<int>{1} << 1 << badOutput << false;
        QTest::newRow("--help to a closed standard output")
            << QStringList{"--help"} << QList<int>{1} << 1 << badOutput << false;
        QTest::newRow("--version to a closed standard output")
            << QStringList{"--version"} << QList<int>{1} << 1 << badOutput << false;
        QTest::newRow("closed standard output, rows to a file")
            << QStringList{"-o", "@out", "@/a.zip"} << QList<int>{1} << 0 << QByteArray() << true;
        QTest::newRow("closed standard input, a list from it")
            << QStringList{"-"} << QList<int>{0} << 2
            << QByteArray("corvane-list: standard input: Bad file descriptor\n") << false;
        QTest::newRow("closed standard input, not read")
            << QStringList{"-o", "@out", "@/a.zip"} << QList<int>{0} << 0 << QByteArray() << true;
    }

    void closedStandardStreams()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QList<int>, closed);
        QFETCH(int, status);
        QFETCH(QByteArray, error);
        QFETCH(bool, rowsInFile);
        const QString outFile = m_folder->filePath(QStringLiteral("rows.txt"));
        for (QString& a : arguments)
            a.replace(QStringLiteral("@out"), outFile).replace(QLatin1Char('@'), m_fixtures);

        const ListerRun r = runWithInput(arguments, m_folder->temp(), QByteArray(), closed);
        QVERIFY(r.ended);
        QCOMPARE(r.err, error);
        QCOMPARE(r.status, status);
        if (rowsInFile)
            QCOMPARE(readAll(outFile), (QFile::encodeName(m_fixtures) + "/a.zip/one.txt\n"));
        else
            QVERIFY(!QFile::exists(outFile));
    }

private:
    std::optional<TestFolder> m_fixtureFolder;
    QString m_fixtures;
    std::optional<ListerFolder> m_folder;
};

QTEST_GUILESS_MAIN(TestCommandLineInputs)
#include "tst_command_line_inputs.moc"
