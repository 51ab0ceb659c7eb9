// The archive list itself: the path clean-up, the list operations, removal
// by double-click, "Clear List" and the busy pointer that blocks both, and
// the item click that arms the reorder drag.
#include "core/archive_list/archive_list_model.h"
#include "core/archive_list/path_cleanup.h"
#include "fake_platform.h"
#include "platform/platform_error.h"
#include "test_support.h"
#include "ui/main_window.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeView>
#include <QtTest>

using namespace corvane;

namespace {

// Appends each path to the model directly, without a drop, so a test starts from a known list.
void fill(MainWindow& form, const QStringList& paths)
{
    for (const QString& p : paths)
        form.archiveList().append(p);
}

// Position is 1-based, so it maps to row position - 1. ClearAndSelect with Rows makes that row the
// only selection and the current index.
void select(MainWindow& form, int position)
{
    form.archiveListView()->selectionModel()->setCurrentIndex(
        form.archiveList().index(position - 1), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace

class TestArchiveList : public QObject {
    Q_OBJECT
private slots:
    // Each row gives an input, the separator to merge and the result expected after one pass of
    // mergeDoubledSeparators.
    void pathCleanup_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        const QString bs = QStringLiteral("\\");
        const QString sl = QStringLiteral("/");
        // Examples written with backslashes as the separator.
        QTest::newRow("drive root join") << R"(C:\\a.zip)" << bs << R"(C:\a.zip)";
        // Merging works pair by pair in a single pass, so three separators become two, and four
        // also become two.
        QTest::newRow("three in a row, one pass") << R"(C:\\\a.zip)" << bs << R"(C:\\a.zip)";
        // With backslashes, the four leading separators end as a two-character prefix, and each
        // doubled separator inside becomes one.
        QTest::newRow("network path") << R"(\\\\server\\share\\x.zip)" << bs << R"(\\server\share\x.zip)";
        // A single leading backslash is expected to come out doubled, as a two-character prefix.
        QTest::newRow("one leading backslash") << R"(\folder\a.zip)" << bs << R"(\\folder\a.zip)";
        QTest::newRow("four in a row") << R"(C:\a\\\\b.zip)" << bs << R"(C:\a\\b.zip)";
        QTest::newRow("empty, backslash") << "" << bs << "";
        // Only separators: three backslashes leave the two-character prefix.
        QTest::newRow("only separators, backslash") << R"(\\\)" << bs << R"(\\)";
        // The same rules with "/": doubled separators merge in one pass; a
        // leading run is the root and keeps one.
        QTest::newRow("/ drive-like join") << "C://a.zip" << sl << "C:/a.zip";
        QTest::newRow("/ three in a row") << "C:///a.zip" << sl << "C://a.zip";
        // With "/", a leading run of any length ends as a single root separator, while doubled
        // separators inside are merged pair by pair.
        QTest::newRow("/ four leading, doubled inside") << "////server//share//x.zip" << sl << "/server/share/x.zip";
        QTest::newRow("/ one leading separator") << "/folder/a.zip" << sl << "/folder/a.zip";
        QTest::newRow("/ root folder joined with a name") << "//a.zip" << sl << "/a.zip";
        QTest::newRow("/ folder joined with a trailing one") << "/data/zips//a.zip" << sl << "/data/zips/a.zip";
        QTest::newRow("/ three inside an absolute path") << "/data///a.zip" << sl << "/data//a.zip";
        QTest::newRow("/ empty") << "" << sl << "";
        // Only separators with "/": the root alone remains.
        QTest::newRow("/ only separators") << "///" << sl << "/";
        // Only the given separator is merged; backslashes are ordinary characters here.
        QTest::newRow("/ backslashes are plain characters") << "/a\\\\b.zip" << sl << "/a\\\\b.zip";
        QTest::newRow("/ relative, untouched") << "a/b.zip" << sl << "a/b.zip";
    }
    // separator.at(0) passes the single separator character that every data row holds.
    void pathCleanup()
    {
        QFETCH(QString, path);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        QCOMPARE(mergeDoubledSeparators(path, separator.at(0)), expected);
    }

    // Called without a separator argument, the function merges "/".
    void cleanupDefaultsToSlash()
    {
        QCOMPARE(mergeDoubledSeparators(QStringLiteral("/x//y.zip")), QStringLiteral("/x/y.zip"));
    }

    // Tests the model alone. Duplicates are kept, an appendMany of several paths sends one
    // insertion signal, and an empty appendMany sends none.
    void listOperations()
    {
        ArchiveListModel list;
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        list.append(QStringLiteral("/a.zip"));
        list.append(QStringLiteral("/a.zip")); // duplicates stay
        list.appendMany({QStringLiteral("/b.zip"), QStringLiteral("/c.zip"), QStringLiteral("/d.zip")});
        list.appendMany({});
        // Three signals: two from the single appends and one from the batch of three.
        QCOMPARE(inserted.count(), 3); // one insertion per append call that adds something
        // rowsInserted carries parent, first and last; the batch filled rows 2 to 4 (0-based)
        // after the two "/a.zip" rows.
        QCOMPARE(inserted.at(2).at(1).toInt(), 2);
        QCOMPARE(inserted.at(2).at(2).toInt(), 4);
        QCOMPARE(list.count(), 5);
        QCOMPARE(archiveEntries(list), (QStringList{"/a.zip", "/a.zip", "/b.zip", "/c.zip", "/d.zip"}));
        // setTextAt, textAt and removeAt take 1-based positions: position 3 is "/b.zip" here, and
        // removeAt(1) removes the first "/a.zip".
        list.setTextAt(3, QStringLiteral("/B.zip"));
        QCOMPARE(list.textAt(3), QStringLiteral("/B.zip"));
        list.removeAt(1);
        QCOMPARE(archiveEntries(list), (QStringList{"/a.zip", "/B.zip", "/c.zip", "/d.zip"}));
        // Positions outside 1 to count throw PlatformError: 0 is below the range, and 5 is above
        // the four entries left.
        QVERIFY_THROWS_EXCEPTION(PlatformError, list.textAt(0));
        QVERIFY_THROWS_EXCEPTION(PlatformError, list.textAt(5));
        list.clear();
        QCOMPARE(list.count(), 0);
    }

    // After runStartup the single column is headed "Zip File(s)". Its width is 7000 / 15 = 466.67
    // pixels, rounded by qRound to 467.
    void columnAndTooltip()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        form.runStartup();
        QCOMPARE(form.archiveList().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("Zip File(s)"));
        QCOMPARE(form.archiveListView()->columnWidth(0), qRound(7000 / 15.0));
        QCOMPARE(form.archiveListView()->toolTip(),
                 QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to right "
                                "and out of window to reveal full names."));
    }

    // The column starts inside the viewport, so there is no horizontal scroll range. Widening the
    // section to 400 pixels past the viewport width gives a scroll range of exactly 400.
    void widenedColumnScrollsSideways()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        form.runStartup();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.archiveList().append(QStringLiteral("/a/very/long/path/") + QString(300, QLatin1Char('x')) + ".zip");
        QTreeView* view = form.archiveListView();
        QCoreApplication::processEvents();
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0); // 7000 twips fit inside the list
        // The user drags the divider past the list's right edge.
        view->header()->resizeSection(0, view->viewport()->width() + 400);
        QCoreApplication::processEvents();
        QCOMPARE(view->horizontalScrollBar()->maximum(), 400);
    }

    // selected is a 1-based position, with 0 meaning none; pointer is one of the form's pointer
    // kinds; after is the expected list.
    void doubleClickRemovesTheSelectedEntry_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("selected"); // 0: none
        QTest::addColumn<int>("pointer");
        QTest::addColumn<QStringList>("after");
        const QStringList abc{"/a.zip", "/b.zip", "/c.zip"};
        QTest::newRow("middle") << abc << 2 << int(MainWindow::DefaultPointer) << QStringList{"/a.zip", "/c.zip"};
        QTest::newRow("last") << abc << 3 << int(MainWindow::DefaultPointer) << QStringList{"/a.zip", "/b.zip"};
        // Only BusyPointer blocks removal; a custom pointer does not.
        QTest::newRow("custom pointer is not busy")
            << abc << 1 << int(MainWindow::CustomPointer) << QStringList{"/b.zip", "/c.zip"};
        QTest::newRow("busy pointer") << abc << 2 << int(MainWindow::BusyPointer) << abc;
        QTest::newRow("nothing selected") << abc << 0 << int(MainWindow::DefaultPointer) << abc;
        QTest::newRow("empty list") << QStringList() << 0 << int(MainWindow::DefaultPointer) << QStringList();
        // An empty list with a busy pointer must stay empty, without any error.
        QTest::newRow("empty list, busy") << QStringList() << 0 << int(MainWindow::BusyPointer) << QStringList();
    }
    // Calls removeSelectedArchive directly. The pointer must come back exactly as set, so removal
    // never changes it.
    void doubleClickRemovesTheSelectedEntry()
    {
        QFETCH(QStringList, before);
        QFETCH(int, selected);
        QFETCH(int, pointer);
        QFETCH(QStringList, after);
        FakePlatform fake;
        MainWindow form(fake.platform());
        fill(form, before);
        if (selected > 0)
            select(form, selected);
        form.setPointer(pointer);
        form.removeSelectedArchive();
        QCOMPARE(archiveEntries(form.archiveList()), after);
        QCOMPARE(form.pointer(), pointer);
    }

    // A real double-click on the centre of the second row must reach the removal through the
    // view's event handling.
    void doubleClickEventOnTheListRemoves()
    {
        FakePlatform fake;
        MainWindow form(fake.platform());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        fill(form, {"/a.zip", "/b.zip"});
        select(form, 2);
        const QPoint at = form.archiveListView()->visualRect(form.archiveList().index(1)).center();
        QTest::mouseDClick(form.archiveListView()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(archiveEntries(form.archiveList()), (QStringList{"/a.zip"}));
    }

    // countAfter is 0 when the list is cleared, and the original count when a busy pointer blocks
    // the clear.
    void clearList_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("pointer");
        QTest::addColumn<int>("countAfter");
        QTest::newRow("entries") << QStringList{"/a.zip", "/a.zip", "/b.zip"} << int(MainWindow::DefaultPointer) << 0;
        QTest::newRow("already empty") << QStringList() << int(MainWindow::DefaultPointer) << 0;
        QTest::newRow("arrow pointer") << QStringList{"/a.zip"} << int(MainWindow::ArrowPointer) << 0;
        QTest::newRow("busy pointer") << QStringList{"/a.zip", "/b.zip"} << int(MainWindow::BusyPointer) << 2;
    }
    void clearList()
    {
        QFETCH(QStringList, before);
        QFETCH(int, pointer);
        QFETCH(int, countAfter);
        FakePlatform fake;
        MainWindow form(fake.platform());
        fill(form, before);
        // The one results entry checks that Clear List changes only the archive list.
        form.results().append(QStringLiteral("/r.zip/x.txt"));
        form.setPointer(pointer);
        form.button(5)->click(); // routed to clearArchiveList
        QCOMPARE(form.archiveList().count(), countAfter);
        QCOMPARE(form.results().count(), 1);    // the results list has its own button
        QVERIFY(fake.messageBox.shown.empty()); // no question, no report
    }

    // A press on an entry switches the list to the custom drag pointer and records that entry as
    // the reorder source, whatever row is selected.
    void pressArmsTheReorder()
    {
        FakePlatform fake;
        // The drag picture is looked up in programFolder, so it is pointed at the folder that
        // holds drag.ico.
        fake.platform().programFolder = builtProgramFolder();
        QVERIFY2(QFile::exists(builtProgramFolder() + "/drag.ico"), "drag.ico ships beside the program");
        MainWindow form(fake.platform());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        fill(form, {"/a.zip", "/b.zip", "/c.zip"});
        select(form, 3); // the selection does not choose the entry carried
        const QRect second = form.archiveListView()->visualRect(form.archiveList().index(1));
        form.archiveListPanel().pressed(Qt::LeftButton, {}, second.center());
        QCOMPARE(form.archiveListPointer(), int(MainWindow::CustomPointer));
        // BitmapCursor shows that the picture became the viewport's cursor, not a standard shape.
        QCOMPARE(form.archiveListView()->viewport()->cursor().shape(), Qt::BitmapCursor); // the picture loaded
        QCOMPARE(form.archiveListPanel().reorderSource().row(), 1);
        // A click must not start the view's own item drag: dragging stays disabled, the view only
        // accepts drops, and the recorded source is unchanged.
        form.archiveClicked(form.archiveList().index(1));
        QVERIFY(!form.archiveListView()->dragEnabled());
        QCOMPARE(form.archiveListView()->dragDropMode(), QAbstractItemView::DropOnly);
        QCOMPARE(form.archiveListPanel().reorderSource().row(), 1);

        // Pressed below the entries: no source.
        const QRect last = form.archiveListView()->visualRect(form.archiveList().index(2));
        // A point 30 pixels below the last row's bottom edge lies outside every item, so the press
        // records no source.
        form.archiveListPanel().pressed(Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 30));
        QVERIFY(!form.archiveListPanel().reorderSource().isValid());
    }

    // Without drag.ico the pointer kind still becomes CustomPointer, but the viewport cursor stays
    // the plain arrow.
    void pressWithoutThePictureKeepsTheDefaultPointer()
    {
        FakePlatform fake;
        QTemporaryDir empty;
        fake.platform().programFolder = empty.path();
        MainWindow form(fake.platform());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        fill(form, {"/a.zip"});
        const QRect first = form.archiveListView()->visualRect(form.archiveList().index(0));
        form.archiveListPanel().pressed(Qt::LeftButton, {}, first.center());
        QCOMPARE(form.archiveListPointer(), int(MainWindow::CustomPointer));
        QCOMPARE(form.archiveListView()->viewport()->cursor().shape(), Qt::ArrowCursor); // the unset default
        QCOMPARE(form.archiveListPanel().reorderSource().row(), 0);
    }

    // A full click (press, then release) records the source; the release disarms the reorder and
    // sets the arrow pointer.
    void clickOnTheListSetsTheSource()
    {
        FakePlatform fake;
        fake.platform().programFolder = builtProgramFolder();
        MainWindow form(fake.platform());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        fill(form, {"/a.zip", "/b.zip", "/c.zip"});
        const QPoint at = form.archiveListView()->visualRect(form.archiveList().index(2)).center();
        QTest::mouseClick(form.archiveListView()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(form.archiveListPanel().reorderSource().row(), 2);
        QCOMPARE(form.archiveListPanel().reorderArmed(), false);            // released again
        QCOMPARE(form.archiveListPointer(), int(MainWindow::ArrowPointer)); // the drag pointer ends with the release
    }
};

// QTEST_MAIN supplies main() and the application object that the widgets need.
QTEST_MAIN(TestArchiveList)
#include "tst_archive_list.moc"
