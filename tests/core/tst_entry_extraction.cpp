// Extracting one entry for opening: the archiver's arguments (the name
// after "--", wildcards literal, no password prompt), where the file must
// be found afterwards (a regular file inside the folder, reached through no
// link), and the private folder's life.
#include "core/listing/archiver_command.h"
#include "core/listing/entry_extraction.h"
#include "fake_platform.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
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
};

QTEST_MAIN(TestEntryExtraction)
#include "tst_entry_extraction.moc"
