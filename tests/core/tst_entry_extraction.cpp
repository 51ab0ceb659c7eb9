// Extracting one entry for opening: the archiver's arguments (the name
// after "--", wildcards literal, no password prompt), where the file must
// be found afterwards (a regular file inside the folder, reached through no
// link), and the private folder's life.
#include "core/listing/archiver_command.h"
#include "core/listing/entry_extraction.h"
#include "fake_platform.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace corvane;

class TestEntryExtraction : public QObject {
    Q_OBJECT
private slots:
    // The folder holds dir/x.txt, a folder, a link to a file outside and a
    // link to a folder outside; outside/secret.txt lies beside the folder.
    void fileIsTakenOnlyWhereTheNamePutsIt_data()
    {
        QTest::addColumn<QString>("innerPath");
        QTest::addColumn<bool>("found");
        QTest::newRow("a file") << "dir/x.txt" << true;
        QTest::newRow("a name with wildcards and a leading dash") << "-x *[y] z.txt" << true;
        QTest::newRow("missing") << "dir/nope.txt" << false;
        QTest::newRow("a folder") << "dir" << false;
        QTest::newRow("a link to a file outside") << "link.txt" << false;
        QTest::newRow("through a link to a folder outside") << "linkdir/secret.txt" << false;
        QTest::newRow("a parent part") << "../outside/secret.txt" << false;
        QTest::newRow("a dot part") << "./dir/x.txt" << false;
        QTest::newRow("an empty part") << "dir//x.txt" << false;
        QTest::newRow("a leading slash") << "/dir/x.txt" << false;
    }
    void fileIsTakenOnlyWhereTheNamePutsIt()
    {
        QFETCH(QString, innerPath);
        QFETCH(bool, found);
        QTemporaryDir root;
        const QString folder = root.path() + QStringLiteral("/folder");
        writeTestFile(folder + QStringLiteral("/dir/x.txt"));
        writeTestFile(folder + QStringLiteral("/-x *[y] z.txt"));
        writeTestFile(root.path() + QStringLiteral("/outside/secret.txt"));
        QVERIFY(QFile::link(QStringLiteral("../outside/secret.txt"), folder + QStringLiteral("/link.txt")));
        QVERIFY(QFile::link(QStringLiteral("../outside"), folder + QStringLiteral("/linkdir")));
        QString reason;
        const QString path = extractedFileIn(folder, innerPath, reason);
        if (found) {
            QCOMPARE(path, folder + QLatin1Char('/') + innerPath);
            QVERIFY(reason.isEmpty());
        } else {
            QCOMPARE(path, QString());
            QVERIFY(!reason.isEmpty());
        }
    }

    // The archiver starts in the private folder with the entry's name as the
    // last argument, after "--"; what it extracted is found, and the folder
    // goes with the extraction. A name that cannot be a path inside the
    // archive starts nothing.
    void scriptedExtraction()
    {
        QTemporaryDir temp;
        const QByteArray oldTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp.path()));
        FakePlatform fp;
        fp.resources.holdArchiverStandIns();
        const QString inner = QStringLiteral("-r *?[a]/--help.txt");
        QString startedIn;
        fp.processes.onStart = [&](const QString&, const QStringList& arguments) {
            startedIn = fp.processes.lastWorkingDirectory;
            writeTestFile(startedIn + QStringLiteral("/tempUnzip/") + arguments.last(), "bytes");
        };
        QString folder;
        {
            EntryExtraction extraction(fp.processes, fp.resources, fp.pump);
            extraction.setPollInterval(0);
            QSignalSpy finished(&extraction, &EntryExtraction::finished);
            QVERIFY(extraction.start(QStringLiteral("/a/b c.zip"), inner));
            folder = extraction.folder();
            QCOMPARE(startedIn, folder);
            QCOMPARE(fp.processes.lastProgram, folder + QStringLiteral("/7z"));
            QCOMPARE(fp.processes.lastArguments,
                     archiverArguments(QStringLiteral("tempUnzip"), QStringLiteral("/a/b c.zip")) << inner);
            QCOMPARE(fp.processes.lastArguments.mid(0, 4), (QStringList{QStringLiteral("x"), QStringLiteral("-y"),
                                                                        QStringLiteral("-p"), QStringLiteral("-spd")}));
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(extraction.filePath(), folder + QStringLiteral("/tempUnzip/") + inner);
            QVERIFY(QFileInfo::exists(extraction.filePath()));
            QCOMPARE(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        }
        QVERIFY(!QFileInfo::exists(folder));

        // Ended with an error: the reason, no file, and the folder goes at once.
        fp.processes.exitCode = 2;
        EntryExtraction failing(fp.processes, fp.resources, fp.pump);
        failing.setPollInterval(0);
        QSignalSpy failed(&failing, &EntryExtraction::finished);
        QVERIFY(failing.start(QStringLiteral("/a/b.zip"), QStringLiteral("x.txt")));
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failing.filePath(), QString());
        QVERIFY(!failing.reason().isEmpty());
        QCOMPARE(failing.folder(), QString());

        const int starts = fp.processes.starts;
        EntryExtraction refused(fp.processes, fp.resources, fp.pump);
        QVERIFY(!refused.start(QStringLiteral("/a/b.zip"), QStringLiteral("../x.txt")));
        QVERIFY(!refused.reason().isEmpty());
        QCOMPARE(fp.processes.starts, starts);

        qputenv("TEMP", oldTemp);
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A row below an archive within the archive, with a scripted archiver
    // that extracts what it is asked for (a name or a folder, or everything)
    // from the archives below. The inner path is asked for whole first, then
    // up to each part named like an archive, shortest first; a part that
    // came out as a regular file is the archive the rest is asked of, given
    // by its path inside the private folder. A folder or a link named like
    // an archive is never gone into. Every run has the name after "--" with
    // "-spd" and "-p" and a fresh output folder of its own; a level that
    // fails says so with its path, in the words the archiver said first; the
    // levels above the entry go.
    void nestedLevels_data()
    {
        QTest::addColumn<QString>("innerPath");
        QTest::addColumn<bool>("nested");
        QTest::addColumn<QStringList>("asked"); // "archive's name|name asked for"
        QTest::addColumn<QByteArray>("bytes");  // empty: not found
        QTest::addColumn<QString>("reason");
        QTest::newRow("an archive within")
            << "a b/in*.zip/x.txt" << true
            << QStringList{"outer.zip|a b/in*.zip/x.txt", "outer.zip|a b/in*.zip", "in*.zip|x.txt"}
            << QByteArray("inner x") << QString();
        QTest::newRow("a folder named like an archive on the way")
            << "dir.zip/in.jar/x.txt" << true
            << QStringList{"outer.zip|dir.zip/in.jar/x.txt", "outer.zip|dir.zip", "outer.zip|dir.zip/in.jar",
                           "in.jar|x.txt"}
            << QByteArray("jar x") << QString();
        QTest::newRow("an entry of the archive itself")
            << "dir.zip/plain.txt" << true << QStringList{"outer.zip|dir.zip/plain.txt"} << QByteArray("plain")
            << QString();
        QTest::newRow("a link named like an archive")
            << "ln.zip/x.txt" << true << QStringList{"outer.zip|ln.zip/x.txt", "outer.zip|ln.zip"} << QByteArray()
            << "the archive did not give it";
        QTest::newRow("a level that fails")
            << "bad.zip/x.txt" << true << QStringList{"outer.zip|bad.zip/x.txt", "outer.zip|bad.zip", "bad.zip|x.txt"}
            << QByteArray() << "bad.zip: Wrong password : x.txt";
        // Asked for up to dir.zip as well, the archiver names both entries
        // it could not decrypt: the reason stays the entry's own.
        QTest::newRow("an entry the archiver fails on")
            << "dir.zip/secret.txt" << true << QStringList{"outer.zip|dir.zip/secret.txt", "outer.zip|dir.zip"}
            << QByteArray() << "Wrong password : dir.zip/secret.txt";
        QTest::newRow("nothing nested to follow")
            << "a b/in*.zip/x.txt" << false << QStringList{"outer.zip|a b/in*.zip/x.txt"} << QByteArray()
            << "the archive did not give it";
    }
    void nestedLevels()
    {
        QFETCH(QString, innerPath);
        QFETCH(bool, nested);
        QFETCH(QStringList, asked);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        TemporaryTemp temp;
        QTemporaryDir outside;
        const QString outer = outside.path() + QStringLiteral("/outer.zip");
        writeTestFile(outer, "outer");
        writeTestFile(outside.path() + QStringLiteral("/elsewhere.zip"), "not to be read");
        // The archives by their names: their entries, each a file's bytes
        // or ("->" and a target) a link.
        const QMap<QString, QMap<QString, QByteArray>> archives{
            {QStringLiteral("outer.zip"),
             {{QStringLiteral("a b/in*.zip"), "in"},
              {QStringLiteral("a b/in?.zip"), "a neighbour"},
              {QStringLiteral("dir.zip/in.jar"), "jar"},
              {QStringLiteral("dir.zip/plain.txt"), "plain"},
              {QStringLiteral("dir.zip/secret.txt"), "!"},
              {QStringLiteral("dir.zip/secret2.txt"), "!"},
              {QStringLiteral("ln.zip"), "->" + QFile::encodeName(outside.path()) + "/elsewhere.zip"},
              {QStringLiteral("bad.zip"), "bad"}}},
            {QStringLiteral("in*.zip"), {{QStringLiteral("x.txt"), "inner x"}}},
            {QStringLiteral("in.jar"), {{QStringLiteral("x.txt"), "jar x"}}},
            {QStringLiteral("bad.zip"), {{QStringLiteral("x.txt"), "!"}}},
            {QStringLiteral("elsewhere.zip"), {{QStringLiteral("x.txt"), "from outside"}}},
        };
        FakePlatform fp;
        fp.resources.holdArchiverStandIns();
        QStringList seen;
        QStringList outputs;
        QStringList wrongArguments;
        fp.processes.onStart = [&](const QString&, const QStringList& arguments) {
            const QString dir = fp.processes.lastWorkingDirectory;
            const int dashes = static_cast<int>(arguments.indexOf(QStringLiteral("--")));
            const QString archive = arguments.value(dashes + 1);
            const QString name = arguments.value(dashes + 2);
            const QString output = arguments.value(4).mid(2);
            // The listed archive by its full path; one inside, by its path
            // in the private folder, a regular file there.
            const bool listed = archive == outer;
            if (dashes != 5 || arguments.size() > 8 ||
                arguments.mid(0, 4) != QStringList{QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-p"),
                                                   QStringLiteral("-spd")} ||
                !arguments.value(4).startsWith(QStringLiteral("-otempUnzip")) || outputs.contains(output) ||
                (!listed &&
                 (archive.startsWith(QLatin1Char('/')) || !QFileInfo(dir + QLatin1Char('/') + archive).isFile() ||
                  QFileInfo(dir + QLatin1Char('/') + archive).isSymLink())))
                wrongArguments << arguments.join(QLatin1Char(' '));
            outputs << output;
            const QString archiveName = archive.section(QLatin1Char('/'), -1);
            seen << archiveName + QLatin1Char('|') + name;
            QByteArray errors;
            const auto entries = archives.value(archiveName);
            for (auto e = entries.begin(); e != entries.end(); ++e) {
                if (!name.isEmpty() && e.key() != name && !e.key().startsWith(name + QLatin1Char('/')))
                    continue;
                const QString path = dir + QLatin1Char('/') + output + e.key();
                if (e.value() == "!") {
                    errors += "ERROR: Wrong password : " + e.key().toUtf8() + "\n";
                } else if (e.value().startsWith("->")) {
                    QDir().mkpath(QFileInfo(path).path());
                    QFile::link(QFile::decodeName(e.value().mid(2)), path);
                } else {
                    writeTestFile(path, e.value());
                }
            }
            fp.processes.exitCode = errors.isEmpty() ? 0 : 2;
            if (!errors.isEmpty())
                writeTestFile(fp.processes.lastErrorOutput, errors);
        };
        EntryExtraction extraction(fp.processes, fp.resources, fp.pump);
        extraction.setPollInterval(0);
        if (nested)
            extraction.setNestedExtensions({QStringLiteral("zip"), QStringLiteral("jar")});
        QSignalSpy finished(&extraction, &EntryExtraction::finished);
        QVERIFY(extraction.start(outer, innerPath));
        const QString folder = extraction.folder();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(seen, asked);
        QCOMPARE(wrongArguments, QStringList());
        if (bytes.isEmpty()) {
            QCOMPARE(extraction.filePath(), QString());
            QCOMPARE(extraction.reason(), reason);
            QVERIFY(!QFileInfo::exists(folder));
            return;
        }
        QFile file(extraction.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        // In the last run's folder, where the name puts it.
        QVERIFY2(extraction.filePath().startsWith(folder + QLatin1Char('/') + outputs.last()) &&
                     extraction.filePath().endsWith(QLatin1Char('/') + innerPath.section(QLatin1Char('/'), -1)),
                 qPrintable(extraction.filePath()));
        // Of what the archiver made, the entry alone is left.
        QStringList left;
        QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next().mid(folder.size() + 1);
            if (path.startsWith(QStringLiteral("tempUnzip")))
                left << path;
        }
        QCOMPARE(left, QStringList{extraction.filePath().mid(folder.size() + 1)});
        extraction.release();
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(temp.entries(), QStringList());
    }
};

QTEST_MAIN(TestEntryExtraction)
#include "tst_entry_extraction.moc"
