// Undo (Ctrl+Z): each kind of removal from the archive list and the results
// list comes back where it was, with the results' check marks and details,
// newest first over several levels; a new run forgets the results' removals.
#include "core/listing/listing_run.h"
#include "fake_platform.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QDir>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <random>

using namespace corvane;

namespace {

// A results row as the list holds it.
struct Row {
    QString text;
    bool checked;
    EntryDetails details;
    bool operator==(const Row& o) const { return text == o.text && checked == o.checked && details == o.details; }
};

// Each row with its tick and details, first to last.
QList<Row> fullRowsOf(const ResultsStore& store)
{
    QList<Row> rows;
    for (int i = 1; i <= store.count(); ++i)
        rows.append({store.textAt(i), store.checkedAt(i), store.detailsAt(i)});
    return rows;
}

QString describe(const QList<Row>& rows)
{
    QStringList out;
    for (const Row& r : rows)
        out << QStringLiteral("%1%2:%3").arg(r.checked ? "+" : "-", r.text).arg(qlonglong(r.details.size));
    return out.join(QLatin1Char(' '));
}

#define COMPARE_ROWS(actual, expected)                                                                                 \
    QVERIFY2((actual) == (expected),                                                                                   \
             qPrintable(describe(actual) + QStringLiteral("\n  expected ") + describe(expected)))

// 30 rows sharing long beginnings (stored as continuations of the row
// before), every third ticked, most with details.
void fillResults(ResultsStore& store, int rows = 30)
{
    for (int i = 0; i < rows; ++i) {
        const std::string row = "/very/long/common/archive/path/a.zip/folder/file-" + std::to_string(i) + ".txt";
        if (i % 4 == 3) {
            store.append(QString::fromStdString(row));
        } else {
            EntryDetails details;
            details.size = uint64_t(1000 + i);
            details.mtime = 1700000000 + i;
            details.kind = EntryKind::File;
            store.appendEntry(row, details);
        }
        store.setCheckedAt(i + 1, i % 3 == 0);
    }
    store.flushPendingRows();
}

struct Archive {
    QString path;
    ArchiveOutcome::Status status;
    QString reason;
    bool operator==(const Archive& o) const { return path == o.path && status == o.status && reason == o.reason; }
};

QList<Archive> archivesOf(const ArchiveListModel& list)
{
    QList<Archive> out;
    for (int i = 1; i <= list.count(); ++i)
        out.append({list.textAt(i), list.outcomeAt(i).status, list.outcomeAt(i).reason});
    return out;
}

void fillArchives(ArchiveListModel& list)
{
    for (int i = 0; i < 6; ++i) {
        list.append(QStringLiteral("/z/archive-%1.zip").arg(i));
        if (i % 2 == 0) {
            ArchiveOutcome outcome;
            outcome.status = i == 2 ? ArchiveOutcome::Failed : ArchiveOutcome::Listed;
            outcome.reason = QStringLiteral("reason %1").arg(i);
            list.setOutcomeAt(i + 1, outcome);
        }
    }
}

void selectResults(MainWindow& form, const QList<int>& rows)
{
    QItemSelectionModel* selection = form.resultsView()->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(form.results().index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!rows.isEmpty())
        selection->setCurrentIndex(form.results().index(rows.front()), QItemSelectionModel::NoUpdate);
}

} // namespace

class TestWindowUndo : public QObject {
    Q_OBJECT
private slots:
    // Every kind of removal from the results list comes back in its place,
    // ticks and details included; the rows after it are where they were too.
    void resultsRemovalsComeBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QList<int>>("selected"); // 0-based rows
        QTest::addColumn<int>("left");
        QTest::newRow("double-click, middle") << "double-click" << QList<int>{7} << 29;
        QTest::newRow("double-click, first") << "double-click" << QList<int>{0} << 29;
        QTest::newRow("double-click, last") << "double-click" << QList<int>{29} << 29;
        QTest::newRow("Delete, one run") << "Delete" << QList<int>{4, 5, 6, 7} << 26;
        QTest::newRow("Delete, scattered runs") << "Delete" << QList<int>{0, 2, 3, 9, 17, 18, 19, 29} << 22;
        // More runs than the store announces one by one (a reset instead).
        QList<int> everyOther;
        for (int r = 1; r < 30; r += 2)
            everyOther << r;
        QTest::newRow("Delete, many runs") << "Delete" << everyOther << 15;
        QList<int> all;
        for (int r = 0; r < 30; ++r)
            all << r;
        QTest::newRow("Delete, every row") << "Delete" << all << 0;
        QTest::newRow("Clear List") << "Clear" << QList<int>{} << 0;
    }
    void resultsRemovalsComeBack()
    {
        QFETCH(QString, how);
        QFETCH(QList<int>, selected);
        QFETCH(int, left);
        FakePlatform fp;
        MainWindow form(fp.platform());
        fillResults(form.results());
        const QList<Row> before = fullRowsOf(form.results());
        selectResults(form, selected);
        if (how == QLatin1String("double-click"))
            form.removeSelectedResult();
        else if (how == QLatin1String("Delete"))
            form.resultsKeyPressed(Qt::Key_Delete, Qt::NoModifier);
        else
            form.button(7)->click();
        QCOMPARE(form.results().count(), left);
        QCOMPARE(form.undoLevels(), 1);
        QSignalSpy told(form.resultsView()->selectionModel(), &QItemSelectionModel::selectionChanged);
        form.undoRemoval();
        COMPARE_ROWS(fullRowsOf(form.results()), before);
        QCOMPARE(form.resultsView()->model()->rowCount(), 30);
        QCOMPARE(form.undoLevels(), 0);
        // The rows back are the selected ones (the window's selection, both
        // parts), the first of them current; listeners heard of it.
        QList<int> selectedNow;
        for (const RowRanges::Run& run : form.resultsSelection().selectedRuns().runs()) {
            for (int r = run.first; r <= run.last; ++r)
                selectedNow << r;
        }
        QCOMPARE(selectedNow, how == QLatin1String("Clear") ? [] {
            QList<int> all;
            for (int r = 0; r < 30; ++r)
                all << r;
            return all;
        }()
                                                            : selected);
        QCOMPARE(form.resultsView()->currentIndex().row(), selectedNow.value(0, -1));
        QVERIFY(!told.isEmpty());
        // They are kept as a find's rows are, beside the selection model's
        // own ranges, which hold none of them: no pair of persistent indexes
        // for each run brought back.
        QVERIFY(form.resultsView()->selectionModel()->selection().isEmpty());
        // Nothing more to undo: a second undo changes nothing.
        form.undoRemoval();
        COMPARE_ROWS(fullRowsOf(form.results()), before);
        // Ready for another Delete, which takes the same rows again; its
        // undo brings them back once more.
        if (how == QLatin1String("Delete")) {
            form.resultsKeyPressed(Qt::Key_Delete, Qt::NoModifier);
            QCOMPARE(form.results().count(), left);
            form.undoRemoval();
            COMPARE_ROWS(fullRowsOf(form.results()), before);
        }
        // The list goes on as a list: rows appended after the undo land at
        // the end, and removing again still keeps the right rows.
        form.results().append(QStringLiteral("/very/long/common/archive/path/a.zip/folder/new"));
        QCOMPARE(form.results().textAt(31), QStringLiteral("/very/long/common/archive/path/a.zip/folder/new"));
        COMPARE_ROWS(fullRowsOf(form.results()).mid(0, 30), before);
        QVERIFY(fp.messageBox.shown.empty());
    }

    // Every kind of removal from the archive list comes back in its place,
    // with the outcome the entry showed.
    void archiveRemovalsComeBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("selected"); // 0-based
        QTest::addColumn<int>("left");
        QTest::newRow("double-click, middle") << "double-click" << 2 << 5;
        QTest::newRow("double-click, first") << "double-click" << 0 << 5;
        QTest::newRow("double-click, last") << "double-click" << 5 << 5;
        QTest::newRow("Delete") << "Delete" << 3 << 5;
        QTest::newRow("Clear List") << "Clear" << -1 << 0;
    }
    void archiveRemovalsComeBack()
    {
        QFETCH(QString, how);
        QFETCH(int, selected);
        QFETCH(int, left);
        FakePlatform fp;
        MainWindow form(fp.platform());
        fillArchives(form.archiveList());
        const QList<Archive> before = archivesOf(form.archiveList());
        if (selected >= 0)
            form.archiveListView()->setCurrentIndex(form.archiveList().index(selected));
        if (how == QLatin1String("double-click"))
            form.removeSelectedArchive();
        else if (how == QLatin1String("Delete"))
            form.removeSelectedArchives();
        else
            form.button(5)->click();
        QCOMPARE(form.archiveList().count(), left);
        form.undoRemoval();
        QCOMPARE(archivesOf(form.archiveList()), before);
        if (selected >= 0)
            QCOMPARE(form.selectedArchivePosition(), selected + 1);
        QCOMPARE(form.undoLevels(), 0);
        QVERIFY(fp.messageBox.shown.empty());
    }

    // Removals from both lists, undone one by one, newest first, each list
    // coming back step by step.
    void severalLevelsNewestFirst()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        fillResults(form.results(), 10);
        fillArchives(form.archiveList());
        QList<QList<Row>> results{fullRowsOf(form.results())};
        QList<QList<Archive>> archives{archivesOf(form.archiveList())};
        QStringList lists; // which list each removal came from

        selectResults(form, {3, 4});
        form.resultsKeyPressed(Qt::Key_Delete, Qt::NoModifier);
        results << fullRowsOf(form.results());
        lists << "results";
        form.archiveListView()->setCurrentIndex(form.archiveList().index(1));
        form.removeSelectedArchive();
        archives << archivesOf(form.archiveList());
        lists << "archives";
        selectResults(form, {0});
        form.removeSelectedResult();
        results << fullRowsOf(form.results());
        lists << "results";
        selectResults(form, {5});
        form.removeSelectedResult();
        results << fullRowsOf(form.results());
        lists << "results";
        form.archiveListView()->setCurrentIndex(form.archiveList().index(4));
        form.removeSelectedArchives();
        archives << archivesOf(form.archiveList());
        lists << "archives";
        form.button(7)->click();
        results << fullRowsOf(form.results());
        lists << "results";
        form.button(5)->click();
        archives << archivesOf(form.archiveList());
        lists << "archives";
        QCOMPARE(form.undoLevels(), lists.size());

        while (!lists.isEmpty()) {
            const QString list = lists.takeLast();
            if (list == QLatin1String("results"))
                results.removeLast();
            else
                archives.removeLast();
            form.undoRemoval();
            COMPARE_ROWS(fullRowsOf(form.results()), results.last());
            QCOMPARE(archivesOf(form.archiveList()), archives.last());
            QCOMPARE(form.undoLevels(), lists.size());
        }
        QCOMPARE(results.size(), 1);
        QCOMPARE(archives.size(), 1);
    }

    // The stack holds the newest MaxUndoLevels removals; older ones are
    // dropped first.
    void oldestRemovalsAreDropped()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        const int removals = int(MainWindow::MaxUndoLevels) + 5;
        for (int i = 0; i < removals + 1; ++i)
            form.results().append(QStringLiteral("/a.zip/r%1").arg(i, 3, 10, QLatin1Char('0')));
        form.results().flushPendingRows();
        for (int i = 0; i < removals; ++i) {
            selectResults(form, {0});
            form.removeSelectedResult();
        }
        QCOMPARE(form.results().count(), 1);
        QCOMPARE(form.undoLevels(), int(MainWindow::MaxUndoLevels));
        while (form.undoLevels() > 0)
            form.undoRemoval();
        // The five oldest removals (the first rows) stay gone.
        QCOMPARE(form.results().count(), int(MainWindow::MaxUndoLevels) + 1);
        QCOMPARE(form.results().textAt(1), QStringLiteral("/a.zip/r005"));
        QCOMPARE(form.results().textAt(form.results().count()), QStringLiteral("/a.zip/r%1").arg(removals));
    }

    // The store's copies: within a limit or not at all, and back in place
    // with rows still waiting to be announced to the views.
    void storeKeepsAndPutsBackRows()
    {
        ResultsStore store;
        fillResults(store, 30);
        const QList<Row> before = fullRowsOf(store);
        QCOMPARE(store.keepRows(1, 30, 100).count(), 0);
        ResultsStore::KeptRows kept = store.keepRows(11, 20);
        QCOMPARE(kept.count(), 10);
        QCOMPARE(kept.first, 11);
        QVERIFY(kept.bytes() < 10 * 100 + sizeof kept);
        store.removeRanges({{11, 20}});
        store.append(QStringLiteral("/pending"));
        QCOMPARE(store.pendingRows(), 1);
        store.insertKept(kept);
        QCOMPARE(store.pendingRows(), 0);
        QCOMPARE(store.rowCount(), 31);
        COMPARE_ROWS(fullRowsOf(store).mid(0, 30), before);
        QCOMPARE(store.textAt(31), QStringLiteral("/pending"));
        // A place past the end of a shorter list: at the end.
        ResultsStore other;
        other.append(QStringLiteral("/one"));
        other.insertKept(kept);
        QCOMPARE(other.count(), 11);
        QCOMPARE(other.textAt(1), QStringLiteral("/one"));
        COMPARE_ROWS(fullRowsOf(other).mid(1), before.mid(10, 10));
    }

    // Many runs put back in one pass give what putting them back one at a
    // time gives: the rows, their details and ticks, in place; runs whose
    // place lies past a shortened list go at its end. Few runs and many,
    // seeded.
    void storePutsBackManyRunsAsOneAtATime()
    {
        for (int seed = 1; seed <= 40; ++seed) {
            std::mt19937 random(static_cast<unsigned>(seed));
            const int total = 120 + int(random() % 200);
            const int wanted = seed % 4 == 0 ? 5 : 17 + int(random() % 40);
            std::vector<ResultsStore::PositionRange> ranges;
            for (int p = 1 + int(random() % 4); p <= total && int(ranges.size()) < wanted;) {
                const int length = 1 + int(random() % 3);
                const int last = std::min(total, p + length - 1);
                ranges.push_back({p, last});
                p = last + 2 + int(random() % 4);
            }
            const bool shorten = seed % 3 == 0;
            ResultsStore once;
            ResultsStore oneByOne;
            fillResults(once, total);
            fillResults(oneByOne, total);
            const QList<Row> before = fullRowsOf(once);
            std::vector<ResultsStore::KeptRows> kept;
            for (const auto& r : ranges)
                kept.push_back(once.keepRows(r.first, r.last));
            for (ResultsStore* store : {&once, &oneByOne}) {
                store->removeRanges(ranges);
                if (shorten) // the tail goes too, so the last runs' places lie past the end
                    store->removeRanges({{store->count() / 2, store->count()}});
            }
            once.insertKeptRuns(kept);
            for (const ResultsStore::KeptRows& rows : kept)
                oneByOne.insertKept(rows);
            QCOMPARE(once.count(), oneByOne.count());
            COMPARE_ROWS(fullRowsOf(once), fullRowsOf(oneByOne));
            if (!shorten)
                COMPARE_ROWS(fullRowsOf(once), before);
            // Rows appended after it follow, whole.
            once.append(QStringLiteral("/after"));
            once.flushPendingRows();
            QCOMPARE(once.textAt(once.count()), QStringLiteral("/after"));
        }
    }

    // Ctrl+Z in the window; under the busy pointer it does nothing, like
    // the removals.
    void ctrlZInTheWindow()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        fillResults(form.results(), 5);
        const QList<Row> before = fullRowsOf(form.results());
        form.resultsView()->setFocus();
        selectResults(form, {2});
        QTest::keyClick(form.resultsView(), Qt::Key_Delete);
        QCOMPARE(form.results().count(), 4);
        form.setPointer(MainWindow::BusyPointer);
        QTest::keyClick(form.resultsView(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form.results().count(), 4);
        form.setPointer(MainWindow::DefaultPointer);
        QTest::keyClick(form.resultsView(), Qt::Key_Z, Qt::ControlModifier);
        COMPARE_ROWS(fullRowsOf(form.results()), before);
        // In the archive list as well.
        form.archiveList().append(QStringLiteral("/z/one.zip"));
        form.archiveList().append(QStringLiteral("/z/two.zip"));
        form.archiveListView()->setFocus();
        form.archiveListView()->setCurrentIndex(form.archiveList().index(0));
        QTest::keyClick(form.archiveListView(), Qt::Key_Delete);
        QCOMPARE(form.archiveList().count(), 1);
        QTest::keyClick(form.archiveListView(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form.archiveList().textAt(1), QStringLiteral("/z/one.zip"));
        QCOMPARE(form.archiveList().textAt(2), QStringLiteral("/z/two.zip"));
    }

    // A run starts a new results list: the removals from the old one are
    // forgotten, those from the archive list are kept.
    void aNewRunForgetsTheResultsRemovals()
    {
        QTemporaryDir temp;
        QTemporaryDir archives;
        const QByteArray oldTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp.path()));
        FakePlatform fp;
        fp.resources.holdArchiverStandIns();
        {
            MainWindow form(fp.platform());
            form.listingRun().setPollInterval(0);
            const QString archive = archives.path() + QStringLiteral("/one.zip");
            writeTestFile(archive, QByteArray());
            form.archiveList().append(archive);
            form.archiveList().append(archive + QStringLiteral(".gone"));
            form.archiveListView()->setCurrentIndex(form.archiveList().index(1));
            form.removeSelectedArchive();
            fillResults(form.results(), 4);
            selectResults(form, {1});
            form.removeSelectedResult();
            QCOMPARE(form.undoLevels(), 2);
            listAndWait(form);
            QCOMPARE(form.undoLevels(), 1);
            form.undoRemoval();
            QCOMPARE(form.archiveList().count(), 2);
            QCOMPARE(form.archiveList().textAt(2), archive + QStringLiteral(".gone"));
        }
        qputenv("TEMP", oldTemp);
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

QTEST_MAIN(TestWindowUndo)
#include "tst_window_undo.moc"
