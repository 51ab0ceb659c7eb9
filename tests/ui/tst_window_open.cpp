// "Open" in the results list's menu, with the carried 7-Zip: the current
// row's entry is extracted into a private folder and handed to the desktop
// (a fake shell that records the path); the bytes opened are the entry's,
// names full of wildcards and switches open the right file, the folders go
// when the window closes, and an entry that cannot be extracted gives a
// message and no open.
#include "core/listing/listing_run.h"
#include "engine_fixture.h"
#include "test_support.h"
#include "ui/main_window.h"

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

// Lists the archives and waits for the run's end.
void listAndWait(MainWindow& form)
{
    form.startListing();
    if (!form.listingBusy())
        return;
    QEventLoop loop;
    QObject::connect(&form.listingRun(), &ListingRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    form.results().flushPendingRows(); // the rows in the view, as its timer would put them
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
        listAndWait(form);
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
        form.endProcess = [&] { atEnd = temp.entries(); };
        form.close();
        QCOMPARE(atEnd, QStringList());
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
        listAndWait(form);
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
