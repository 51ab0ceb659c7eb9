// The window's side of a listing run: the busy pointer while it works, the
// progress bar, a second click, the error reports as "Application Error"
// boxes and the closing "Done." box. The run itself is tested without a
// window in tst_listing_run.
#include "core/listing/listing_run.h"
#include "core/listing/nested_archives.h"
#include "engine_fixture.h"
#include "fake_platform.h"
#include "platform/system_services.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QAction>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace corvane;

namespace {

// A temporary folder of the test's own for the run folders.
class TemporaryFolder : public TemporaryTemp {
public:
    // An archive for a scripted archiver: an empty file beside the folder.
    QString archive(const QString& name)
    {
        const QString path = m_archives.path() + QLatin1Char('/') + name;
        writeTestFile(path, QByteArray());
        return path;
    }

private:
    QTemporaryDir m_archives;
};

// Where the view draws an archive list entry's name: the style's text
// rectangle for the entry as the view's delegate describes it.
class OptionProbe : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::initStyleOption;
};

int nameLeft(QTreeView& view, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(view.viewport());
    option.features = QStyleOptionViewItem::HasDisplay;
    const int mark = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(mark, mark);
    option.rect = view.visualRect(view.model()->index(row, 0));
    OptionProbe().initStyleOption(&option, view.model()->index(row, 0));
    return view.style()->subElementRect(QStyle::SE_ItemViewItemText, &option, &view).left();
}

} // namespace

class TestListingWindow : public QObject {
    Q_OBJECT
private slots:
    void busyPointerProgressAndDone()
    {
        TemporaryFolder temp;
        FakePlatform fp;
        fp.resources.holdArchiverStandIns();
        MainWindow form(fp.platform());
        form.listingRun().setPollInterval(0);
        form.listingRun().setJobs(1); // what the bar shows as each archiver starts
        form.archiveList().append(temp.archive(QStringLiteral("one.zip")));
        form.archiveList().append(temp.archive(QStringLiteral("two.zip")));
        form.setPointer(MainWindow::CustomPointer);
        QList<int> pointerAtStart;
        QList<double> barAtStart;
        fp.processes.onStart = [&](const QString&, const QStringList&) {
            pointerAtStart << form.pointer();
            barAtStart << form.progressBar().value();
        };
        // A second click while the archiver works changes nothing.
        fp.processes.pollsUntilFinished = 3;
        int clicks = 0;
        fp.processes.onPoll = [&](int) {
            ++clicks;
            QVERIFY(form.listingBusy());
            form.startListing();
        };
        listAndWait(form);
        QCOMPARE(fp.processes.starts, 2);
        QCOMPARE(clicks, 6);
        QCOMPARE(pointerAtStart, (QList<int>{MainWindow::BusyPointer, MainWindow::BusyPointer}));
        QCOMPARE(barAtStart, (QList<double>{50, 100}));
        QCOMPARE(fp.messageBox.shown.size(), size_t(1));
        const auto& done = fp.messageBox.shown.front();
        QCOMPARE(done.text, QStringLiteral("Done."));
        QCOMPARE(done.icon, MessageBox::NoIcon);
        QCOMPARE(done.buttons, MessageBox::OkOnly);
        QVERIFY(!form.listingBusy());
        QCOMPARE(form.pointer(), int(MainWindow::DefaultPointer));
        QCOMPARE(form.progressBar().value(), 0.0);
        QCOMPARE(form.progressBar().text(), QStringLiteral("Progress Bar"));
        QCOMPARE(temp.entries(), QStringList());
    }

    void failuresShowTheErrorReportThenDone()
    {
        // Nothing carried: staging fails twice, each shown as a report box.
        TemporaryFolder temp;
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.archiveList().append(QStringLiteral("/a/one.zip"));
        listAndWait(form);
        QCOMPARE(fp.messageBox.shown.size(), size_t(3));
        for (size_t i = 0; i < 2; ++i) {
            QCOMPARE(fp.messageBox.shown[i].caption, QStringLiteral("Application Error"));
            QVERIFY(fp.messageBox.shown[i].text.contains(
                QStringLiteral("in Trelmix2021/08/31.Form1.PushButton2_Click at line %1").arg(i == 0 ? 116 : 122)));
        }
        QCOMPARE(fp.messageBox.shown[2].text, QStringLiteral("Done."));
        // No archiver was staged: nothing is started from any path.
        QVERIFY(fp.processes.lastProgram.isEmpty());
        QCOMPARE(temp.entries(), QStringList());
    }

    // "Read archive indexes only (faster)" in the Start button's context
    // menu: off by default, remembered in the settings, and a run with it on
    // lists a zip without starting the archiver.
    void indexChoiceIsRememberedAndUsed()
    {
        TemporaryFolder temp;
        FakePlatform fp;
        fp.resources.holdArchiverStandIns();
        {
            MainWindow form(fp.platform());
            QVERIFY(form.indexChoice());
            QVERIFY(!form.indexChoice()->isChecked());
            QVERIFY(!form.listingRun().readsIndexes());
            QCOMPARE(form.button(2)->contextMenuPolicy(), Qt::ActionsContextMenu);
            QVERIFY(form.button(2)->actions().contains(form.indexChoice()));
            QVERIFY(form.button(2)->toolTip().contains(QLatin1String("Right-click")));
            form.indexChoice()->trigger();
            QVERIFY(form.listingRun().readsIndexes());
            QCOMPARE(fp.settings.value(QStringLiteral("ReadIndexes")), QStringLiteral("1"));
        }
        MainWindow form(fp.platform());
        form.listingRun().setPollInterval(0);
        QVERIFY(form.indexChoice()->isChecked());
        QVERIFY(form.listingRun().readsIndexes());
        const QString zip = temp.archive(QStringLiteral("plain.zip"));
        QCOMPARE(runPython(QStringLiteral("import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                          "z.writestr('b.txt', 'b')\n"
                                          "z.writestr('dir/a.txt', 'a')\n"
                                          "z.writestr('A.txt', 'a')\n"
                                          "z.close()\n"),
                           {zip}),
                 0);
        form.archiveList().append(zip);
        listAndWait(form);
        QCOMPARE(fp.processes.starts, 0);
        QCOMPARE(rowsOf(form.results()), (QStringList{zip + "/A.txt", zip + "/b.txt", zip + "/dir/a.txt"}));
        QCOMPARE(fp.messageBox.shown.back().text, QStringLiteral("Done."));
        QCOMPARE(temp.entries(), QStringList());
    }

    // "Look inside archives within archives" in the Start button's menu:
    // off by default, remembered in the settings, and the run looks as deep
    // and for the extensions the settings say.
    void nestedChoiceIsRememberedAndUsed()
    {
        FakePlatform fp;
        {
            MainWindow form(fp.platform());
            QAction* choice = form.nestedChoice();
            QVERIFY(choice);
            QCOMPARE(choice->text(), QStringLiteral("Look inside archives within archives"));
            QVERIFY(!choice->isChecked());
            QVERIFY(!form.listingRun().nested().enabled());
            QVERIFY(form.button(2)->actions().contains(choice));
            choice->trigger();
            QCOMPARE(form.listingRun().nested().depth, NestedOptions::DefaultDepth);
            QCOMPARE(form.listingRun().nested().extensions, defaultNestedExtensions());
            QCOMPARE(fp.settings.value(QStringLiteral("NestedArchives")), QStringLiteral("1"));
        }
        fp.settings.values.insert(QStringLiteral("Harrowdel/Corvane/NestedArchiveDepth"), QStringLiteral("2"));
        fp.settings.values.insert(QStringLiteral("Harrowdel/Corvane/NestedArchiveExtensions"),
                                  QStringLiteral("zip, .JAR"));
        MainWindow form(fp.platform());
        QVERIFY(form.nestedChoice()->isChecked());
        QCOMPARE(form.listingRun().nested().depth, 2);
        QCOMPARE(form.listingRun().nested().extensions, (QStringList{QStringLiteral("zip"), QStringLiteral("jar")}));
        form.nestedChoice()->trigger();
        QVERIFY(!form.listingRun().nested().enabled());
        QCOMPARE(fp.settings.value(QStringLiteral("NestedArchives")), QStringLiteral("0"));
    }

    // With the choice on, the window lists a compressed tar's files and an
    // archive inside an archive under its row, the same rows whether it
    // extracts or reads indexes, marks the archives listed, and leaves
    // nothing in TEMP (the real archiver).
    void nestedRowsInTheWindow_data()
    {
        QTest::addColumn<bool>("readIndexes");
        QTest::newRow("extraction") << false;
        QTest::newRow("indexes") << true;
    }
    void nestedRowsInTheWindow()
    {
        QFETCH(bool, readIndexes);
        TemporaryFolder temp;
        QTemporaryDir archives;
        const QString outer = archives.path() + QStringLiteral("/outer.zip");
        const QString tgz = archives.path() + QStringLiteral("/t.tar.gz");
        QCOMPARE(runPython(QStringLiteral("import io, sys, tarfile, zipfile, gzip\n"
                                          "def tar(names):\n"
                                          "    b = io.BytesIO()\n"
                                          "    with tarfile.open(fileobj=b, mode='w') as t:\n"
                                          "        for n in names:\n"
                                          "            i = tarfile.TarInfo(n); i.size = 1\n"
                                          "            t.addfile(i, io.BytesIO(b'x'))\n"
                                          "    return b.getvalue()\n"
                                          "inner = io.BytesIO()\n"
                                          "with zipfile.ZipFile(inner, 'w') as z: z.writestr('in/a.txt', 'a')\n"
                                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                          "    z.writestr('lib/inner.jar', inner.getvalue())\n"
                                          "    z.writestr('notes.txt', 'n')\n"
                                          "open(sys.argv[2], 'wb').write(gzip.compress(tar(['d/x.txt', 'y.txt']), "
                                          "mtime=0))\n"),
                           {outer, tgz}),
                 0);
        RealArchiver real;
        real.fp.settings.values.insert(QStringLiteral("Harrowdel/Corvane/NestedArchives"), QStringLiteral("1"));
        MainWindow form(real.fp.platform());
        form.listingRun().setReadIndexes(readIndexes);
        form.archiveList().append(outer);
        form.archiveList().append(tgz);
        listAndWait(form);
        QCOMPARE(rowsOf(form.results()),
                 (QStringList{outer + "/notes.txt", outer + "/lib/inner.jar", outer + "/lib/inner.jar/in/a.txt",
                              tgz + "/y.txt", tgz + "/d/x.txt"}));
        QCOMPARE(form.archiveList().outcomeAt(1).status, ArchiveOutcome::Listed);
        QCOMPARE(form.archiveList().outcomeAt(2).status, ArchiveOutcome::Listed);
        QCOMPARE(temp.entries(), QStringList());
    }

    // Closing the window during a run ends the program at once: the
    // archiver at work is stopped and the run folder removed before it ends,
    // with no "Done." and nothing more listed.
    void closingDuringARunRemovesTheRunFolder()
    {
        TemporaryFolder temp;
        FakePlatform fp;
        fp.resources.holdArchiverStandIns();
        MainWindow form(fp.platform());
        form.listingRun().setPollInterval(0);
        form.listingRun().setJobs(1);
        form.archiveList().append(temp.archive(QStringLiteral("one.zip")));
        form.archiveList().append(temp.archive(QStringLiteral("two.zip")));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        fp.processes.pollsUntilFinished = 1000000; // the archiver works until stopped
        QStringList duringRun;
        fp.processes.onStart = [&](const QString&, const QStringList&) {
            duringRun = temp.entries();
            QTimer::singleShot(0, &form, [&form] { form.close(); });
        };
        QEventLoop loop;
        int ends = 0;
        QStringList atEnd;
        fp.session.onEnd = [&] {
            ++ends;
            atEnd = temp.entries();
            loop.quit();
        };
        QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a hang is the fault
        form.button(2)->click();
        QVERIFY(form.listingBusy());
        loop.exec();
        QCOMPARE(ends, 1);
        QCOMPARE(duringRun.size(), 1); // the run folder
        QVERIFY(duringRun.first().startsWith(QStringLiteral("corvane-run-")));
        QCOMPARE(atEnd, QStringList());
        QCOMPARE(fp.processes.starts, 1);
        QCOMPARE(fp.processes.kills, 1);
        QVERIFY(fp.messageBox.shown.empty());
        QCOMPARE(temp.entries(), QStringList());
    }

    // Escape stops a run: the archives it never reached get a mark of their
    // own that says so; one added during the run was never the run's and
    // stays unmarked. Marked or not, every name starts at the same place.
    void stoppedRunMarksTheArchivesNotReached()
    {
        TemporaryFolder temp;
        FakePlatform fp;
        fp.resources.holdArchiverStandIns();
        MainWindow form(fp.platform());
        form.runStartup();
        form.listingRun().setPollInterval(0);
        form.listingRun().setJobs(2); // the fourth archive's archiver starts ahead, then is stopped
        for (const char* name : {"one.zip", "two.zip", "three.zip", "four.zip"})
            form.archiveList().append(temp.archive(QString::fromLatin1(name)));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The first archive lists at once; the others until stopped.
        fp.processes.onStart = [&](const QString&, const QStringList&) {
            fp.processes.pollsUntilFinished = fp.processes.starts == 1 ? 1 : 1000000;
        };
        int stops = 0;
        fp.processes.onPoll = [&](int poll) {
            if (fp.processes.starts < 3 || poll != 2 || stops++ > 0)
                return;
            form.archiveList().append(temp.archive(QStringLiteral("late.zip")));
            QTimer::singleShot(0, &form, [&form] { form.cancelListing(); });
        };
        listAndWait(form);
        QCOMPARE(stops, 1);
        QCOMPARE(fp.messageBox.shown.back().text, QStringLiteral("Done."));
        ArchiveListModel& list = form.archiveList();
        QCOMPARE(list.outcomeAt(1).status, ArchiveOutcome::Listed);
        QVERIFY(list.outcomeAt(2).status != ArchiveOutcome::NotListedYet); // stopped in its turn
        QVERIFY(list.outcomeAt(2).status != ArchiveOutcome::NotReached);
        for (int position : {3, 4}) {
            QCOMPARE(list.outcomeAt(position).status, ArchiveOutcome::NotReached);
            QCOMPARE(list.data(list.index(position - 1), Qt::ToolTipRole).toString(),
                     QStringLiteral("Not listed: the run was stopped"));
        }
        QCOMPARE(list.outcomeAt(5).status, ArchiveOutcome::NotListedYet);
        QCOMPARE(list.data(list.index(4), Qt::ToolTipRole).toString(), QString());
        // The mark of an archive not reached is a picture of its own; an
        // entry without a mark keeps the mark's room, empty.
        QList<QImage> marks;
        for (int row = 0; row < 5; ++row) {
            const QIcon mark = qvariant_cast<QIcon>(list.data(list.index(row), Qt::DecorationRole));
            QVERIFY(!mark.isNull());
            marks << mark.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        }
        QVERIFY(marks[2] != marks[0]);
        QVERIFY(marks[2] != marks[1]);
        QCOMPARE(marks[3], marks[2]);
        QVERIFY(marks[4] != marks[2]);
        for (int y = 0; y < marks[4].height(); ++y) {
            for (int x = 0; x < marks[4].width(); ++x)
                QCOMPARE(qAlpha(marks[4].pixel(x, y)), 0);
        }
        QTreeView& view = *form.archiveListView();
        const int left = nameLeft(view, 0);
        QVERIFY(left > view.visualRect(list.index(0)).left() + 8); // after the mark
        for (int row = 1; row < 5; ++row)
            QCOMPARE(nameLeft(view, row), left);
        // A run that is not stopped leaves no such mark.
        fp.processes.onPoll = nullptr;
        fp.processes.onStart = [&](const QString&, const QStringList&) { fp.processes.pollsUntilFinished = 1; };
        listAndWait(form);
        for (int position = 1; position <= 5; ++position)
            QCOMPARE(list.outcomeAt(position).status, ArchiveOutcome::Listed);
        QCOMPARE(temp.entries(), QStringList());
    }

    // A new run's rows show from their start, though the list was scrolled
    // sideways to the end of the last run's long names.
    void runStartsWithTheListScrolledToTheLeft()
    {
        TemporaryFolder temp;
        FakePlatform fp;
        fp.resources.holdArchiverStandIns();
        MainWindow form(fp.platform());
        form.runStartup();
        form.listingRun().setPollInterval(0);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTableView* view = form.resultsView();
        form.results().append(QStringLiteral("/old.zip/") + QString(400, QLatin1Char('n')));
        form.results().flushPendingRows();
        view->setColumnWidth(0, 3000); // the | line moved far to the right
        QCoreApplication::processEvents();
        QScrollBar* sideways = view->horizontalScrollBar();
        QVERIFY(sideways->maximum() > 2000);
        sideways->setValue(sideways->maximum());
        form.archiveList().append(temp.archive(QStringLiteral("one.zip")));
        int atStart = -1;
        fp.processes.onStart = [&](const QString&, const QStringList&) { atStart = sideways->value(); };
        listAndWait(form);
        QCOMPARE(fp.processes.starts, 1);
        QCOMPARE(atStart, 0);
        QCOMPARE(sideways->value(), 0);
        QCOMPARE(view->columnWidth(0), 3000); // the column keeps its width
    }

    // During a run the archive list keeps the archive being listed in view,
    // wherever the list was scrolled to.
    void archiveListShowsTheArchiveBeingListed()
    {
        TemporaryFolder temp;
        FakePlatform fp;
        fp.resources.holdArchiverStandIns();
        MainWindow form(fp.platform());
        form.runStartup();
        form.listingRun().setPollInterval(0);
        form.listingRun().setJobs(1); // each archiver starts in its archive's turn
        const int archives = 40;
        for (int i = 0; i < archives; ++i)
            form.archiveList().append(temp.archive(QStringLiteral("a%1.zip").arg(i, 2, 10, QLatin1Char('0'))));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTreeView* view = form.archiveListView();
        view->scrollToBottom(); // far from the first archive
        QList<int> notInView;
        fp.processes.onStart = [&](const QString&, const QStringList&) {
            const int row = fp.processes.starts - 1;
            const QRect entry = view->visualRect(form.archiveList().index(row));
            if (entry.isEmpty() || !view->viewport()->rect().contains(entry))
                notInView << row;
            if (row == 20)
                view->scrollToTop(); // the user looks elsewhere meanwhile
        };
        listAndWait(form);
        QCOMPARE(fp.processes.starts, archives);
        QCOMPARE(notInView, QList<int>());
        QVERIFY(view->verticalScrollBar()->maximum() > 0); // the list did need scrolling
    }

    void emptyListDoesNothing()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.results().append(QStringLiteral("kept"));
        listAndWait(form);
        QVERIFY(fp.messageBox.shown.empty());
        QCOMPARE(form.results().count(), 1);
        QVERIFY(!form.listingBusy());
    }

    // A box opened during a run (Help here; Add's dialogs the same) runs an
    // event loop of its own until it is closed. The run goes on meanwhile,
    // archivers and all, and ends while the box is still open.
    void runGoesOnWhileABoxIsOpen_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one archiver") << 1;
        QTest::newRow("two archivers") << 2;
    }

    void runGoesOnWhileABoxIsOpen()
    {
        QFETCH(int, jobs);
        TemporaryFolder temp;
        QTemporaryDir archives;
        QCOMPARE(
            runPython(QStringLiteral("import sys, zipfile\n"
                                     "for a in range(12):\n"
                                     "    with zipfile.ZipFile('%s/a%02d.zip' % (sys.argv[1], a), 'w') as z:\n"
                                     "        for f in range(30): z.writestr('d%d/f%02d.txt' % (f % 3, f), 'x')\n"),
                      {archives.path()}),
            0);
        RealArchiver real;
        MainWindow form(real.fp.platform());
        form.listingRun().setJobs(jobs);
        for (const QString& name : QDir(archives.path()).entryList(QDir::Files, QDir::Name))
            form.archiveList().append(archives.path() + QLatin1Char('/') + name);

        bool helpShown = false;
        bool endedWhileOpen = false;
        real.fp.messageBox.onShow = [&](const FakeMessageBox::Shown& box) {
            if (!box.text.startsWith(QLatin1String("Questions?")))
                return;
            helpShown = true;
            // The box's own loop: it stays open until the run has ended
            // (or a minute has passed: the run stalled).
            QEventLoop boxLoop;
            QObject::connect(&form.listingRun(), &ListingRun::finished, &boxLoop, &QEventLoop::quit);
            QTimer::singleShot(60000, &boxLoop, &QEventLoop::quit);
            if (form.listingBusy())
                boxLoop.exec();
            endedWhileOpen = !form.listingBusy();
        };
        form.button(2)->click();
        QVERIFY(form.listingBusy());
        form.button(9)->click(); // Help, while the first archives are extracted
        QVERIFY(helpShown);
        QVERIFY(endedWhileOpen);
        QCOMPARE(form.results().count(), 12 * 30);
        QCOMPARE(real.fp.messageBox.shown.back().text, QStringLiteral("Done."));
    }
};

QTEST_MAIN(TestListingWindow)
#include "tst_listing_window.moc"
