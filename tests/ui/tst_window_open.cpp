// "Open" in the results list's menu, with the carried 7-Zip: the current
// row's entry is extracted into a private folder and handed to the desktop
// (a fake shell that records the path); the bytes opened are the entry's,
// names full of wildcards and switches open the right file, the folders go
// when the window closes, and an entry that cannot be extracted gives a
// message and no open.
#include "core/listing/listing_run.h"
#include "engine_fixture.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QAction>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;

namespace {

using TemporaryFolder = TemporaryTemp;

// The entries of the zip: their names and bytes. The name with "*", "[", a
// leading "-" and spaces has neighbours its characters would match as
// wildcards; they must not come out with it.
const QList<QPair<QString, QByteArray>> ZipEntries{
    {QStringLiteral("docs/readme.txt"), QByteArray("read me\r\n") + QByteArray(1, '\0') + "\xff binary tail"},
    {QStringLiteral("-x *[y] z.txt"), QByteArray("the tricky one")},
    {QStringLiteral("-x Q[y] z.txt"), QByteArray("a neighbour")},
    {QStringLiteral("-x *y z.txt"), QByteArray("another neighbour")},
    {QStringLiteral("docs/a.txt"), QByteArray("docs a")},
    {QStringLiteral("a.txt"), QByteArray("root a")},
};

// Lists the archives, waits for the run's end and puts the rows in the view,
// as its timer would.
void listAndShow(MainWindow& form)
{
    listAndWait(form, 60000);
    form.results().flushPendingRows();
}

QAction* openEntry(MainWindow& form)
{
    for (QAction* a : form.resultsView()->actions()) {
        if (a->text() == QLatin1String("Open"))
            return a;
    }
    return nullptr;
}

// Makes the row current (and selected), as a right-click on it does, and
// chooses "Open"; waits until the extraction has ended.
bool openRow(MainWindow& form, const QString& row)
{
    for (int i = 1; i <= form.results().count(); ++i) {
        if (form.results().textAt(i) != row)
            continue;
        form.resultsView()->selectionModel()->setCurrentIndex(form.results().index(i - 1),
                                                              QItemSelectionModel::ClearAndSelect);
        QAction* open = openEntry(form);
        if (!open || !open->isEnabled())
            return false;
        open->trigger();
        QElapsedTimer waited;
        waited.start();
        while (form.entriesBeingOpened() > 0 && waited.elapsed() < 30000)
            QTest::qWait(5);
        return form.entriesBeingOpened() == 0;
    }
    return false;
}

// The regular files below a folder, by their paths inside it.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(folder.size() + 1);
    files.sort();
    return files;
}

} // namespace

class TestWindowOpen : public QObject {
    Q_OBJECT
private slots:
    // Rows from an extraction (one archive at a time or with batches on) and
    // from the archives' indexes: each entry opens with its own bytes,
    // whatever its name, and nothing else of the archive comes out with it;
    // a single compressed stream opens too.
    void opensTheEntry_data()
    {
        QTest::addColumn<bool>("readIndexes");
        QTest::addColumn<bool>("batches");
        QTest::newRow("rows of an extraction") << false << false;
        QTest::newRow("rows of a batch extraction") << false << true;
        QTest::newRow("rows of the indexes") << true << false;
    }
    void opensTheEntry()
    {
        QFETCH(bool, readIndexes);
        QFETCH(bool, batches);
        TemporaryFolder temp;
        QTemporaryDir archives;
        const QString zip = archives.path() + QStringLiteral("/set.zip");
        const QString gz = archives.path() + QStringLiteral("/notes.gz");
        QStringList script{QStringLiteral("import sys, zipfile, gzip"),
                           QStringLiteral("z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)")};
        for (const auto& [name, bytes] : ZipEntries)
            script << QStringLiteral("z.writestr(%1, bytes.fromhex('%2'))")
                          .arg(QString::fromLatin1(QByteArray("'") + name.toUtf8() + "'"),
                               QString::fromLatin1(bytes.toHex()));
        script << QStringLiteral("z.close()")
               << QStringLiteral("open(sys.argv[2], 'wb').write(gzip.compress(b'one stream', mtime=0))");
        QCOMPARE(runPython(script.join(QLatin1Char('\n')) + QLatin1Char('\n'), {zip, gz}), 0);

        RealArchiver real;
        MainWindow form(real.fp.platform());
        form.listingRun().setReadIndexes(readIndexes);
        form.listingRun().setBatching(batches);
        form.archiveList().append(zip);
        form.archiveList().append(gz);
        listAndShow(form);
        QCOMPARE(form.results().count(), ZipEntries.size() + 1);

        // What each open call found at the path it was given, while the
        // file was there.
        QMap<QString, QByteArray> opened;
        QMap<QString, QStringList> extractedWith;
        real.fp.shell.onOpenFile = [&](const QString& path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            opened.insert(path, file.readAll());
            // The folder made for this open holds the one entry: its
            // scratch folder is the one above the entry's inner path.
            const QString inner = path.section(QStringLiteral("/tempUnzip/"), 1);
            extractedWith.insert(inner, filesBelow(path.left(path.size() - inner.size() - 1)));
            QVERIFY(QFileInfo(path).absoluteFilePath().startsWith(temp.path() + QLatin1Char('/')));
        };
        for (const auto& [name, bytes] : ZipEntries) {
            QVERIFY2(openRow(form, zip + QLatin1Char('/') + name), qPrintable(name));
            QCOMPARE(real.fp.shell.openedFiles.size(), opened.size());
            const QString path = real.fp.shell.openedFiles.last();
            QVERIFY2(path.endsWith(QStringLiteral("/tempUnzip/") + name), qPrintable(path));
            QCOMPARE(opened.value(path), bytes);
            QCOMPARE(extractedWith.value(name), QStringList{name});
        }
        QVERIFY(openRow(form, gz + QStringLiteral("/notes")));
        QCOMPARE(opened.value(real.fp.shell.openedFiles.last()), QByteArray("one stream"));
        QVERIFY(real.fp.messageBox.shown.size() == 1); // "Done." alone
        QCOMPARE(real.fp.shell.openedFiles.size(), ZipEntries.size() + 1);

        // Each open has its own private folder (owner-only), kept while the
        // window lives, since the application reads the file meanwhile.
        QStringList folders = temp.entries();
        QCOMPARE(folders.size(), ZipEntries.size() + 1);
        for (const QString& folder : folders) {
            QVERIFY2(folder.startsWith(QStringLiteral("corvane-run-")), qPrintable(folder));
            const QFile::Permissions permissions = QFileInfo(temp.path() + QLatin1Char('/') + folder).permissions();
            QCOMPARE(permissions.toInt() & 0x0077, 0); // nothing for group and others
        }
        for (const QString& path : real.fp.shell.openedFiles)
            QVERIFY(QFileInfo::exists(path));

        // Closing the window removes them all, before the program ends.
        QStringList atEnd{QStringLiteral("not ended")};
        real.fp.session.onEnd = [&] { atEnd = temp.entries(); };
        form.close();
        QCOMPARE(atEnd, QStringList());
    }

    // With archives inside archives looked into, a row below an archive
    // within the listed one (or within a compressed tar) opens with the
    // entry's own bytes: the archiver takes it level by level inside the
    // one private folder of that open, and only the entry is left there.
    // An inner archive that is encrypted or damaged gives the message, names
    // the level, and opens nothing. The folders go when the window closes.
    void opensNestedEntry_data()
    {
        QTest::addColumn<QString>("row"); // after the folder of the archives
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // a failure: what its reason holds
        QTest::newRow("zip in zip") << "outer.zip/in.zip/a.txt" << QByteArray("zip in zip") << QString();
        QTest::newRow("jar in a jar in a zip") << "outer.zip/sub/inner.jar/lib/deep.jar/META-INF/x.txt"
                                               << QByteArray("deep x\r\n\0\xff end", 14) << QString();
        QTest::newRow("a jar's own file")
            << "outer.zip/sub/inner.jar/META-INF/MANIFEST.MF" << QByteArray("Manifest-Version: 1.0\n") << QString();
        QTest::newRow("compressed tar listed") << "t.tar.gz/dir/b.txt" << QByteArray("tar in gz") << QString();
        QTest::newRow("zip in a compressed tar")
            << "t.tar.gz/lib/x.zip/y.txt" << QByteArray("zip in a compressed tar") << QString();
        QTest::newRow("compressed tar in a zip")
            << "outer.zip/t.tar.xz/dir/a.txt" << QByteArray("tar in xz\0", 10) << QString();
        QTest::newRow("a stream that holds no tar")
            << "outer.zip/notes.txt.gz/notes.txt" << QByteArray("just a stream") << QString();
        QTest::newRow("names with a blank and a star")
            << "outer.zip/odd names/a b*.zip/c d*.txt" << QByteArray("starred") << QString();
        QTest::newRow("a folder named like an archive")
            << "outer.zip/dir.zip/f.txt" << QByteArray("in a folder named like an archive") << QString();
        QTest::newRow("the plain entry of an encrypted zip inside")
            << "outer.zip/enc.zip/plain.txt" << QByteArray("plain\n") << QString();
        QTest::newRow("encrypted zip inside")
            << "outer.zip/enc.zip/secret.txt" << QByteArray() << "enc.zip: Wrong password";
        QTest::newRow("damaged zip inside") << "outer.zip/bad.zip/x.txt" << QByteArray() << "bad.zip: CRC Failed";
    }
    void opensNestedEntry()
    {
        QFETCH(QString, row);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        TemporaryFolder temp;
        QTemporaryDir archives;
        const QString outer = archives.path() + QStringLiteral("/outer.zip");
        const QString tgz = archives.path() + QStringLiteral("/t.tar.gz");
        QCOMPARE(
            runPython(
                QStringLiteral(
                    "import io, sys, tarfile, zipfile, gzip, lzma\n"
                    "def zipb(members, method=zipfile.ZIP_DEFLATED):\n"
                    "    b = io.BytesIO()\n"
                    "    with zipfile.ZipFile(b, 'w', method) as z:\n"
                    "        for n, d in members: z.writestr(n, d)\n"
                    "    return b.getvalue()\n"
                    "def tarb(members):\n"
                    "    b = io.BytesIO()\n"
                    "    with tarfile.open(fileobj=b, mode='w', format=tarfile.GNU_FORMAT) as t:\n"
                    "        for n, d in members:\n"
                    "            i = tarfile.TarInfo(n); i.size = len(d); i.mtime = 1700000000\n"
                    "            t.addfile(i, io.BytesIO(d))\n"
                    "    return b.getvalue()\n"
                    "deep = zipb([('META-INF/x.txt', b'deep x\\r\\n\\x00\\xff end')])\n"
                    "inner = zipb([('META-INF/MANIFEST.MF', b'Manifest-Version: 1.0\\n'), ('lib/deep.jar', deep)])\n"
                    // A stored entry whose bytes no longer match its checksum.
                    "bad = bytearray(zipb([('ok.txt', b'ok'), ('x.txt', b'damaged bytes')], zipfile.ZIP_STORED))\n"
                    "bad[bad.find(b'damaged bytes')] ^= 1\n"
                    "outer = zipb([('in.zip', zipb([('a.txt', b'zip in zip')])),\n"
                    "    ('sub/inner.jar', inner),\n"
                    "    ('t.tar.xz', lzma.compress(tarb([('dir/a.txt', b'tar in xz\\x00')]), "
                    "format=lzma.FORMAT_XZ)),\n"
                    "    ('notes.txt.gz', gzip.compress(b'just a stream', mtime=0)),\n"
                    "    ('odd names/a b*.zip', zipb([('c d*.txt', b'starred'), ('c dQ.txt', b'a neighbour')])),\n"
                    "    ('odd names/a bQ.zip', zipb([('c d*.txt', b'the wrong archive')])),\n"
                    "    ('dir.zip/f.txt', b'in a folder named like an archive'),\n"
                    "    ('enc.zip', open(sys.argv[3], 'rb').read()),\n"
                    "    ('bad.zip', bytes(bad))])\n"
                    "open(sys.argv[1], 'wb').write(outer)\n"
                    "open(sys.argv[2], 'wb').write(gzip.compress(tarb([('dir/b.txt', b'tar in gz'), ('c.txt', b'c'),\n"
                    "    ('lib/x.zip', zipb([('y.txt', b'zip in a compressed tar')]))]), mtime=0))\n"),
                {outer, tgz, QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/encrypted.zip")}),
            0);

        RealArchiver real;
        real.fp.settings.values.insert(QStringLiteral("Harrowdel/Corvane/NestedArchives"), QStringLiteral("1"));
        MainWindow form(real.fp.platform());
        form.archiveList().append(outer);
        form.archiveList().append(tgz);
        listAndShow(form);
        real.fp.messageBox.shown.clear();
        QByteArray opened;
        QStringList extracted;
        real.fp.shell.onOpenFile = [&](const QString& path) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            opened = file.readAll();
            // What the open's private folder holds of the archives: the
            // entry alone, every level above it gone.
            const QString folder = temp.path() + QLatin1Char('/') + path.mid(temp.path().size() + 1).section('/', 0, 0);
            for (const QString& below : filesBelow(folder)) {
                if (below.startsWith(QStringLiteral("tempUnzip")))
                    extracted << below;
            }
        };
        const QString fullRow = archives.path() + QLatin1Char('/') + row;
        QVERIFY2(openRow(form, fullRow), qPrintable(fullRow));
        if (reason.isEmpty()) {
            QCOMPARE(real.fp.messageBox.shown.size(), size_t(0));
            QCOMPARE(real.fp.shell.openedFiles.size(), 1);
            QCOMPARE(opened, bytes);
            QCOMPARE(extracted.size(), 1);
            QVERIFY2(extracted.front().endsWith(QLatin1Char('/') + row.section('/', -1)),
                     qPrintable(extracted.front()));
            QStringList atEnd{QStringLiteral("not ended")};
            real.fp.session.onEnd = [&] { atEnd = temp.entries(); };
            form.close();
            QCOMPARE(atEnd, QStringList());
        } else {
            QCOMPARE(real.fp.shell.openedFiles, QStringList());
            QCOMPARE(real.fp.messageBox.shown.size(), size_t(1));
            const QString text = real.fp.messageBox.shown.front().text;
            const QString start = QStringLiteral("Could not open %1: ").arg(fullRow);
            QVERIFY2(text.startsWith(start) && text.mid(start.size()).startsWith(reason), qPrintable(text));
            QCOMPARE(temp.entries(), QStringList());
        }
    }

    // An entry that cannot be extracted gives the message and no open call,
    // and its folder goes at once.
    void entryThatCannotBeExtracted_data()
    {
        QTest::addColumn<QString>("archiveName");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("deleteArchive");
        QTest::newRow("encrypted entry") << "encrypted.zip"
                                         << "secret.txt" << false;
        QTest::newRow("archive deleted after listing") << "plain.zip"
                                                       << "docs/a.txt" << true;
        QTest::newRow("a link out of the folder") << "link.zip"
                                                  << "hostname" << false;
    }
    void entryThatCannotBeExtracted()
    {
        QFETCH(QString, archiveName);
        QFETCH(QString, entry);
        QFETCH(bool, deleteArchive);
        TemporaryFolder temp;
        QTemporaryDir archives;
        const QString archive = archives.path() + QLatin1Char('/') + archiveName;
        if (archiveName == QLatin1String("encrypted.zip")) {
            QVERIFY(QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures/encrypted.zip"), archive));
        } else {
            // A plain zip; link.zip's entry is a symbolic link out of the
            // folder it is extracted into.
            QCOMPARE(runPython(QStringLiteral("import sys, zipfile\n"
                                              "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                              "z.writestr('docs/a.txt', 'a')\n"
                                              "i = zipfile.ZipInfo('hostname')\n"
                                              "i.create_system = 3\n"
                                              "i.external_attr = 0o120777 << 16\n"
                                              "if sys.argv[1].endswith('link.zip'): z.writestr(i, "
                                              "'../../../../../../../../etc/hostname')\n"
                                              "z.close()\n"),
                               {archive}),
                     0);
        }
        RealArchiver real;
        MainWindow form(real.fp.platform());
        form.archiveList().append(archive);
        listAndShow(form);
        real.fp.messageBox.shown.clear();
        if (deleteArchive)
            QVERIFY(QFile::remove(archive));

        const QString row = archive + QLatin1Char('/') + entry;
        QVERIFY2(openRow(form, row), qPrintable(row));
        QCOMPARE(real.fp.shell.openedFiles, QStringList());
        QCOMPARE(real.fp.messageBox.shown.size(), size_t(1));
        const QString text = real.fp.messageBox.shown.front().text;
        const QString start = QStringLiteral("Could not open %1: ").arg(row);
        QVERIFY2(text.startsWith(start) && text.size() > start.size(), qPrintable(text));
        QCOMPARE(real.fp.messageBox.shown.front().buttons, MessageBox::OkOnly);
        QCOMPARE(temp.entries(), QStringList());
    }

    // A row whose archive is not known (not in the list, no inner path from
    // the listing): "Open" is greyed out and starts nothing.
    void rowWithoutArchive()
    {
        TemporaryFolder temp;
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("/gone/a.zip/x.txt"));
        form.results().flushPendingRows();
        form.resultsView()->selectionModel()->setCurrentIndex(form.results().index(0),
                                                              QItemSelectionModel::ClearAndSelect);
        QVERIFY(!openEntry(form)->isEnabled());
        form.openCurrentResult(); // called all the same: the reason, nothing started
        QCOMPARE(fp.processes.starts, 0);
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        QCOMPARE(fp.messageBox.shown.front().text,
                 QStringLiteral("Could not open /gone/a.zip/x.txt: no archive of the list holds it"));
        QCOMPARE(temp.entries(), QStringList());
    }
};

QTEST_MAIN(TestWindowOpen)
#include "tst_window_open.moc"
