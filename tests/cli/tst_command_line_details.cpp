// corvane-list's rows with their entries' details: --long and --json give
// the very rows of the plain output, in its order, whether the archives are
// read from their indexes or extracted; the sizes, times and kinds are those
// the archives hold (made with known times); the index and the extracted
// files agree on sizes, and where they differ on times, it is for a reason
// the format gives; the header of --long is for a terminal only; and the
// line-end options combine with both forms.
#include "lister_process.h"
#include "platform/native_path.h"
#include "test_support.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QStringDecoder>
#include <QtTest>

#include <map>
#include <optional>

using namespace corvane;

namespace {

const QString Lister = QStringLiteral(CORVANE_LIST_PROGRAM);

// The fixtures, made with the ordinary tools from files given known times:
// a tree of files, folders (one empty), a link and a name holding a newline,
// as zip, tar and 7z (which the index reads) and cpio (read through the
// archiver's listing); a tar named and holding names that are not UTF-8, in
// a folder (a name that is not UTF-8 cannot be given to the lister as an
// argument from here), always extracted: the index takes plain ASCII names
// only; a gzip and a
// bzip2 stream of one file. The bzip2 records no time: it is given a time
// of its own, which the archiver gives the file it extracts. (moc reads a
// raw string as a plain one: the script quotes with double quotes only.)
const char* const BuildFixtures = R"SH(
set -e
cd "$1"
mkdir -p src/sub/deeper src/empty raw rawfolder
printf "hello\n" > src/a.txt
printf "world12\n" > src/sub/b.txt
: > src/sub/deeper/c.bin
newline=$(printf "src/line one\nline two.txt")
printf x > "$newline"
ln -s a.txt src/lnk
touch -h -d @1714564800 src/a.txt src/lnk
touch -d @1614834367 src/sub/b.txt
touch -d @946684800 src/sub/deeper/c.bin
touch -d @1600000001 "$newline"
(cd src && zip -qry ../tree.zip . && tar cf ../tree.tar . && 7z a -snl ../tree.7z . >/dev/null)
(cd src && printf "a.txt\nsub/b.txt\n" | cpio -o -H newc > ../tree.cpio 2>/dev/null)
raw=$(printf "raw/caf\351.txt")
printf raw > "$raw"
touch -d @1500000000 "$raw"
(cd raw && tar cf "../rawfolder/$(printf "\377raw.tar")" .)
printf "streamed\n" > s.txt
touch -d @1700000000 s.txt
gzip -c s.txt > s.txt.gz
bzip2 -c s.txt > s.txt.bz2
touch -d @1650000000 s.txt.bz2
)SH";

// Runs a program with its standard output on a terminal (a pseudo-terminal)
// and its standard error (and so the progress line) to /dev/null; what
// reached the terminal goes to argv[1].
const char* const RunOnTerminal = R"PY(
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.dup2(os.open(os.devnull, os.O_WRONLY), 2)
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
open(sys.argv[1], "wb").write(seen)
sys.exit(os.waitstatus_to_exitcode(status))
)PY";

// What the archives hold, by inner path.
struct Expected {
    std::optional<qint64> size;
    std::optional<qint64> mtime;
    QString kind;
};

const std::map<QByteArray, Expected>& treeEntries()
{
    static const std::map<QByteArray, Expected> entries{
        {"a.txt", {6, 1714564800, QStringLiteral("file")}},
        {"line one\nline two.txt", {1, 1600000001, QStringLiteral("file")}},
        {"lnk", {5, 1714564800, QStringLiteral("link")}}, // the size of a link: its target's length
        {"sub/b.txt", {8, 1614834367, QStringLiteral("file")}},
        {"sub/deeper/c.bin", {0, 946684800, QStringLiteral("file")}},
    };
    return entries;
}

// One row of --json, read back.
struct JsonRow {
    QByteArray row; // archive + "/" + path, as bytes
    QByteArray archive;
    QByteArray path;
    QJsonValue size;
    QJsonValue mtime;
    QJsonValue kind;
};

// Reads --json output (objects ended by end); fails the test where a line is
// not a JSON object with exactly the five keys.
QList<JsonRow> jsonRows(const QByteArray& out, const QByteArray& end)
{
    QList<JsonRow> rows;
    for (const QByteArray& line : linesEndedBy(out, end)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            qWarning("not a JSON object: %s (%s)", line.constData(), qPrintable(error.errorString()));
            return {};
        }
        const QJsonObject o = doc.object();
        if (o.keys() != QStringList({QStringLiteral("archive"), QStringLiteral("kind"), QStringLiteral("mtime"),
                                     QStringLiteral("path"), QStringLiteral("size")})) {
            qWarning("keys: %s", qPrintable(o.keys().join(QLatin1Char(' '))));
            return {};
        }
        JsonRow r;
        // A lone surrogate "\udcXX" stands for the byte XX (native_path.h).
        r.archive = QByteArray::fromStdString(encodeNativePath(o.value(QStringLiteral("archive")).toString()));
        r.path = QByteArray::fromStdString(encodeNativePath(o.value(QStringLiteral("path")).toString()));
        r.row = r.archive + '/' + r.path;
        r.size = o.value(QStringLiteral("size"));
        r.mtime = o.value(QStringLiteral("mtime"));
        r.kind = o.value(QStringLiteral("kind"));
        rows << r;
    }
    return rows;
}

QString isoTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

} // namespace

class TestCommandLineDetails : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(Lister).isExecutable(), qPrintable(Lister));
        m_fixtureFolder.emplace();
        QVERIFY(m_fixtureFolder->isValid());
        m_fixtures = m_fixtureFolder->path();
        QProcess build;
        build.setProcessChannelMode(QProcess::ForwardedChannels);
        build.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"), QString::fromUtf8(BuildFixtures), QStringLiteral("fixtures"), m_fixtures});
        QVERIFY(build.waitForFinished(120000));
        QCOMPARE(build.exitCode(), 0);
        m_rawTar = decodeNativePath(bytesOf(m_fixtures).toStdString() + "/rawfolder/\xffraw.tar");
        m_archives = QStringList{QStringLiteral("tree.zip"),  QStringLiteral("tree.tar"), QStringLiteral("tree.7z"),
                                 QStringLiteral("tree.cpio"), QStringLiteral("s.txt.gz"), QStringLiteral("s.txt.bz2")};
        for (QString& a : m_archives)
            a = m_fixtures + QLatin1Char('/') + a;
        m_archives << m_fixtures + QStringLiteral("/rawfolder");
        m_savedTz = qgetenv("TZ");
        m_hadTz = qEnvironmentVariableIsSet("TZ");
    }

    void cleanupTestCase() { m_fixtureFolder.reset(); }

    // Every test's lister runs get a temporary folder of their own, which
    // must be empty again afterwards; a test that sets TZ has it put back.
    void init()
    {
        m_folder.emplace();
        QVERIFY(m_folder->isValid());
    }

    void cleanup()
    {
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        const QStringList left = m_folder->leftInTemp();
        m_folder.reset();
        QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
    }

    // --long and --json give the plain output's rows, in its order, from the
    // index and from extraction: the plain NUL-ended rows (raw bytes, the
    // newline kept) against the ROW column of --long -0 and the archive and
    // path of --json; and each --long line with LF ends, less its first two
    // columns, is the plain LF line byte for byte ("?" for the newline).
    void sameRowsInEveryForm_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("index") << QStringLiteral("--index");
        QTest::newRow("extract") << QStringLiteral("--extract");
    }

    void sameRowsInEveryForm()
    {
        QFETCH(QString, mode);
        const ListerRun plain = run({mode, QStringLiteral("-0")});
        QCOMPARE(plain.status, 0);
        const QList<QByteArray> rows = linesEndedBy(plain.out, QByteArray(1, '\0'));
        // 5 rows in each of zip, tar and 7z, 2 in the cpio, one in each
        // stream and in the tar of raw names.
        QCOMPARE(rows.size(), 20);
        QVERIFY(rows.contains(bytesOf(m_fixtures) + "/tree.zip/line one\nline two.txt"));
        QVERIFY(rows.contains(bytesOf(m_rawTar) + "/caf\xe9.txt"));

        const ListerRun longNul = run({mode, QStringLiteral("--long"), QStringLiteral("-0")});
        QCOMPARE(longNul.status, 0);
        QList<QByteArray> longRows;
        for (const QByteArray& line : linesEndedBy(longNul.out, QByteArray(1, '\0'))) {
            const QList<QByteArray> columns = line.split('\t');
            QVERIFY2(columns.size() >= 3, line.constData());
            longRows << line.mid(columns[0].size() + columns[1].size() + 2);
        }
        QCOMPARE(longRows, rows);

        const ListerRun json = run({mode, QStringLiteral("--json")});
        QCOMPARE(json.status, 0);
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)utf8(json.out);
        QVERIFY2(!utf8.hasError(), "the JSON output is not valid UTF-8");
        QList<QByteArray> jsonRowBytes;
        for (const JsonRow& r : jsonRows(json.out, "\n"))
            jsonRowBytes << r.row;
        QCOMPARE(jsonRowBytes, rows);

        const ListerRun plainLf = run({mode});
        const ListerRun longLf = run({mode, QStringLiteral("-l")});
        QCOMPARE(longLf.status, 0);
        QList<QByteArray> stripped;
        for (const QByteArray& line : linesEndedBy(longLf.out, "\n"))
            stripped << line.mid(line.indexOf('\t', line.indexOf('\t') + 1) + 1);
        QCOMPARE(stripped, linesEndedBy(plainLf.out, "\n"));
        QVERIFY(plainLf.out.contains("/tree.zip/line one?line two.txt\n"));
    }

    // The sizes, times and kinds are those the archives hold, from the index
    // and from the extracted files alike, also where the local zone is not
    // UTC: the archiver's listing (cpio, gzip) writes local times, and
    // New York's offset differs between the dates of the files (summer time)
    // and perhaps today.
    void detailsMatchTheArchives_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("index, UTC") << QStringLiteral("--index") << QByteArray("UTC");
        QTest::newRow("index, New York") << QStringLiteral("--index") << QByteArray("America/New_York");
        QTest::newRow("index, Kolkata") << QStringLiteral("--index") << QByteArray("Asia/Kolkata");
        QTest::newRow("extract, UTC") << QStringLiteral("--extract") << QByteArray("UTC");
        QTest::newRow("extract, New York") << QStringLiteral("--extract") << QByteArray("America/New_York");
    }

    void detailsMatchTheArchives()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, zone);
        qputenv("TZ", zone);
        const bool index = mode == QLatin1String("--index");
        const ListerRun json = run({mode, QStringLiteral("--json")});
        QCOMPARE(json.status, 0);
        const QList<JsonRow> rows = jsonRows(json.out, "\n");
        QCOMPARE(rows.size(), 20);
        const QByteArray fixtures = bytesOf(m_fixtures);
        int checked = 0;
        for (const JsonRow& r : rows) {
            const QByteArray archiveName = r.archive.mid(r.archive.lastIndexOf('/') + 1);
            QVERIFY2(r.archive.startsWith(fixtures + '/'), r.archive.constData());
            Expected e;
            if (archiveName.startsWith("tree.")) {
                const auto found = treeEntries().find(r.path);
                QVERIFY2(found != treeEntries().end(), r.path.constData());
                e = found->second;
            } else if (archiveName == "\xffraw.tar") {
                QCOMPARE(r.path, QByteArray("caf\xe9.txt"));
                e = {3, 1500000000, QStringLiteral("file")};
            } else if (archiveName == "s.txt.gz") {
                QCOMPARE(r.path, QByteArray("s.txt"));
                // A gzip records its size modulo 4 GiB, of its last member
                // only: the index leaves it unknown.
                e = {index ? std::nullopt : std::optional<qint64>(9), 1700000000, QStringLiteral("file")};
            } else if (archiveName == "s.txt.bz2") {
                QCOMPARE(r.path, QByteArray("s.txt"));
                // A bzip2 records neither size nor time; 7-Zip gives the
                // file it extracts the archive's own time.
                e = index ? Expected{std::nullopt, std::nullopt, QStringLiteral("file")}
                          : Expected{9, 1650000000, QStringLiteral("file")};
            } else {
                QFAIL(r.archive.constData());
            }
            const QByteArray what = r.row + " (" + zone + ")";
            QVERIFY2(e.size ? r.size.toInteger(-1) == *e.size : r.size.isNull(), what.constData());
            QVERIFY2(e.mtime ? r.mtime.toString() == isoTime(*e.mtime) : r.mtime.isNull(),
                     qPrintable(r.mtime.toString() + QLatin1Char(' ') + QString::fromUtf8(what)));
            QCOMPARE(r.kind.toString(), e.kind);
            ++checked;
        }
        QCOMPARE(checked, 20);
    }

    // The index and the extracted files give the same size for every file
    // and link the index gives a size for (a link's: its target's length),
    // and the same time for every entry of zip, tar, 7z and cpio, whose times
    // are whole seconds in UTC in the index and set so by the archiver. What
    // differs, and why: a gzip's size, which the index leaves unknown (the
    // format's own figure is the last member's, modulo 4 GiB); a bzip2's
    // time, which the format does not record and the archiver takes from
    // the archive file.
    void indexAndExtractionAgree()
    {
        const ListerRun fromIndex = run({QStringLiteral("--index"), QStringLiteral("--json")});
        const ListerRun extracted = run({QStringLiteral("--extract"), QStringLiteral("--json")});
        QCOMPARE(fromIndex.status, 0);
        QCOMPARE(extracted.status, 0);
        const QList<JsonRow> a = jsonRows(fromIndex.out, "\n");
        const QList<JsonRow> b = jsonRows(extracted.out, "\n");
        QCOMPARE(a.size(), 20);
        QCOMPARE(a.size(), b.size());
        int sameSize = 0;
        int sameTime = 0;
        for (qsizetype i = 0; i < a.size(); ++i) {
            QCOMPARE(a[i].row, b[i].row);
            QCOMPARE(a[i].kind, b[i].kind);
            QVERIFY(!b[i].size.isNull() && !b[i].mtime.isNull());
            const bool gzip = a[i].archive.endsWith("/s.txt.gz");
            const bool bzip2 = a[i].archive.endsWith("/s.txt.bz2");
            if (gzip || bzip2) {
                QVERIFY(a[i].size.isNull());
            } else {
                QCOMPARE(a[i].size.toInteger(), b[i].size.toInteger());
                ++sameSize;
            }
            if (bzip2) {
                QVERIFY(a[i].mtime.isNull());
            } else {
                QCOMPARE(a[i].mtime.toString(), b[i].mtime.toString());
                ++sameTime;
            }
        }
        QCOMPARE(sameSize, 18);
        QCOMPARE(sameTime, 19);
    }

    // On a terminal, --long begins with a header line naming the columns;
    // --json never has one, and neither has --long into a pipe (the first
    // line there is a row).
    void headerOnlyOnTerminal()
    {
        const QString tree = m_fixtures + QStringLiteral("/tree.tar");
        const QString seen = m_folder->filePath(QStringLiteral("terminal.txt"));
        for (const QString& form : {QStringLiteral("--long"), QStringLiteral("--json")}) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TEMP"), m_folder->temp());
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedChannels);
            p.start(QStringLiteral("python3"),
                    {QStringLiteral("-c"), QString::fromUtf8(RunOnTerminal), seen, Lister, form, tree});
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitCode(), 0);
            // The terminal ends lines with CR LF.
            const QList<QByteArray> lines = linesEndedBy(readAll(seen), "\r\n");
            QVERIFY(lines.size() >= 5);
            if (form == QLatin1String("--long")) {
                QCOMPARE(lines.first(), QByteArray("SIZE\tMTIME\tROW"));
                QVERIFY(lines[1].startsWith("6\t2024-05-01T12:00:00Z\t"));
            } else {
                QVERIFY2(lines.first().startsWith("{\"archive\":"), lines.first().constData());
            }
        }
        const ListerRun piped = run({QStringLiteral("--long")}, {tree});
        QCOMPARE(piped.status, 0);
        QVERIFY2(piped.out.startsWith("6\t2024-05-01T12:00:00Z\t" + bytesOf(tree) + "/a.txt\n"), piped.out.constData());
    }

    // The line-end options end every line of both forms (with -0, a JSON
    // object is ended by a NUL byte, and --long keeps the row raw); -o
    // writes the same lines to a file; --long and --json together are a
    // usage error.
    void formsWithLineEndsAndFiles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("end");
        QTest::addColumn<QByteArray>("newlineRow"); // how the row with a newline ends its line
        QTest::newRow("long, CR LF") << QStringList{QStringLiteral("--long"), QStringLiteral("--crlf")}
                                     << QByteArray("\r\n") << QByteArray("\tTREE/line one?line two.txt\r\n");
        QTest::newRow("long, NUL") << QStringList{QStringLiteral("-l"), QStringLiteral("--null")} << QByteArray(1, '\0')
                                   << QByteArray("\tTREE/line one\nline two.txt") + '\0';
        QTest::newRow("json, CR LF") << QStringList{QStringLiteral("--json"), QStringLiteral("--crlf")}
                                     << QByteArray("\r\n") << QByteArray("\"path\":\"line one\\nline two.txt\"");
        QTest::newRow("json, NUL") << QStringList{QStringLiteral("--json"), QStringLiteral("-0")} << QByteArray(1, '\0')
                                   << QByteArray("\"path\":\"line one\\nline two.txt\"");
    }

    void formsWithLineEndsAndFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, end);
        QFETCH(QByteArray, newlineRow);
        const QString tree = m_fixtures + QStringLiteral("/tree.zip");
        newlineRow.replace("TREE", bytesOf(tree));
        const ListerRun out = run(arguments, {tree});
        QCOMPARE(out.status, 0);
        QVERIFY2(out.out.contains(newlineRow), out.out.constData());
        const QList<QByteArray> lines = linesEndedBy(out.out, end);
        QCOMPARE(lines.size(), 5);
        for (const QByteArray& line : lines) {
            QVERIFY2(!line.contains('\r') && (end == QByteArray(1, '\0') || !line.contains('\n')), line.constData());
            QVERIFY(!line.contains('\0'));
        }
        if (arguments.contains(QStringLiteral("--json")))
            QCOMPARE(jsonRows(out.out, end).size(), 5);

        const QString file = m_folder->filePath(QStringLiteral("rows.txt"));
        const ListerRun toFile = run(arguments + QStringList{QStringLiteral("-o"), file}, {tree});
        QCOMPARE(toFile.status, 0);
        QVERIFY(toFile.out.isEmpty());
        QCOMPARE(readAll(file), out.out);
    }

    void longAndJsonTogetherIsAUsageError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--long --json") << QStringList{QStringLiteral("--long"), QStringLiteral("--json")};
        QTest::newRow("--json -l") << QStringList{QStringLiteral("--json"), QStringLiteral("-l")};
    }

    void longAndJsonTogetherIsAUsageError()
    {
        QFETCH(QStringList, arguments);
        const ListerRun r = run(arguments, {m_fixtures + QStringLiteral("/tree.zip")});
        QCOMPARE(r.status, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.err.startsWith("corvane-list: Options --long and --json cannot be used together\n"),
                 r.err.constData());
    }

private:
    // Runs the lister over the archives given (all fixtures when none; the
    // folder among them is searched for tars).
    ListerRun run(const QStringList& options, const QStringList& archives = {})
    {
        const QStringList paths = archives.isEmpty() ? m_archives : archives;
        const ListerRun r = runLister(
            Lister, options + QStringList{QStringLiteral("--ext=tar"), QStringLiteral("--")} + paths, m_folder->temp());
        if (!r.ended || (r.status != 0 && r.status != 2))
            qWarning("corvane-list %s: status %d: %s", qPrintable(options.join(QLatin1Char(' '))), r.status,
                     r.err.constData());
        return r;
    }

    std::optional<TestFolder> m_fixtureFolder;
    QString m_fixtures;
    QString m_rawTar;
    QStringList m_archives;
    std::optional<ListerFolder> m_folder;
    QByteArray m_savedTz;
    bool m_hadTz = false;
};

QTEST_GUILESS_MAIN(TestCommandLineDetails)
#include "tst_command_line_details.moc"
