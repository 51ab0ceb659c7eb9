// Reordering the archive list by dragging an entry over the others, the
// reveal of the neighbouring entry by screen row, and the pointer rules of
// mouse movement over both lists.
#include "fake_platform.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QScrollBar>
#include <QTableView>
#include <QTreeView>
#include <QtTest>

using namespace corvane;

namespace {

// A MainWindow built on a FakePlatform and shown, with helpers that act on the archive list by
// 0-based row; each test builds its own, so no list, pointer or drag state carries from one test
// to the next.
class ShownForm {
public:
    ShownForm() : form(fake.platform())
    {
        fake.platform().programFolder = builtProgramFolder();
        // Shown and exposed before any step, so that visualRect and the viewport rectangles the
        // helpers use come from a real layout.
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qWarning("window not exposed");
        screenRow = 340; // between the two reveal rows: no scrolling
        // The lambda reads screenRow on every call, so a later assignment, as reveal makes,
        // changes the pointer row the window sees, while x stays 400.
        fake.session.onPointer = [this] { return QPoint(400, screenRow); };
    }
    void fill(const QStringList& paths)
    {
        for (const QString& p : paths)
            form.archiveList().append(p);
    }
    // Centre of the row's cell in the list viewport's coordinates; it serves as the point of
    // presses, moves and releases alike.
    QPoint at(int row) { return form.archiveListView()->visualRect(form.archiveList().index(row)).center(); }
    // The item click on a row: the list selects it, then the click arms the drag.
    void clickRow(int row)
    {
        const QModelIndex i = form.archiveList().index(row);
        form.archiveListView()->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                                         QItemSelectionModel::Rows);
        form.archiveClicked(i);
    }
    // Calls the panel's move handler directly with the left button held and no modifiers, rather
    // than sending a mouse event through the window.
    void moveOver(int row) { form.archiveListPanel().pointerMoved(Qt::LeftButton, {}, at(row)); }
    // True only when the whole row rectangle lies inside the viewport, so a row cut off by an edge
    // counts as hidden.
    bool fullyVisible(int row)
    {
        return form.archiveListView()->viewport()->rect().contains(
            form.archiveListView()->visualRect(form.archiveList().index(row)));
    }

    // Declared before form: members are built in declaration order, so this exists when form's
    // initializer calls fake.platform().
    FakePlatform fake;
    MainWindow form;
    int screenRow;
};

} // namespace

class TestReorderDrag : public QObject {
    Q_OBJECT
private slots:
    // Each pass over a row swaps the dragged entry with the entry under the pointer: slowly, A
    // goes to row 1 (B A C D), then row 2 (B C A D); jumping straight to row 2 swaps A with C
    // alone (C B A D).
    void gestures_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("source");      // 0-based row clicked
        QTest::addColumn<QList<int>>("over"); // rows the pointer passes, in order
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("selected"); // 1-based position selected afterwards
        const QStringList abcd{"/A.zip", "/B.zip", "/C.zip", "/D.zip"};
        QTest::newRow("slowly from row 1 to row 3")
            << abcd << 0 << QList<int>{1, 2} << QStringList{"/B.zip", "/C.zip", "/A.zip", "/D.zip"} << 3;
        QTest::newRow("jump from row 1 to row 3")
            << abcd << 0 << QList<int>{2} << QStringList{"/C.zip", "/B.zip", "/A.zip", "/D.zip"} << 3;
        // A swaps with B over row 1, then, now at row 1, swaps back with B over row 0, restoring
        // the order and selection 1.
        QTest::newRow("there and back") << abcd << 0 << QList<int>{1, 0} << abcd << 1;
        QTest::newRow("upwards from row 4")
            << abcd << 3 << QList<int>{2, 1} << QStringList{"/A.zip", "/D.zip", "/B.zip", "/C.zip"} << 2;
        QTest::newRow("staying on the source") << abcd << 1 << QList<int>{1, 1} << abcd << 2;
        const QStringList twins{"/A.zip", "/A.zip", "/B.zip"};
        // Over row 1, whose text equals the source's, nothing moves and the source stays at row 0;
        // a later move over row 2 then swaps it with B, giving B A A.
        QTest::newRow("equal texts never swap") << twins << 0 << QList<int>{1} << twins << 1;
        QTest::newRow("past an equal text")
            << twins << 0 << QList<int>{1, 2} << QStringList{"/B.zip", "/A.zip", "/A.zip"} << 3;
    }
    // A click followed by a press arms the drag; after the release, the selection and the panel's
    // source both point at the dragged entry's new place.
    void gestures()
    {
        QFETCH(QStringList, before);
        QFETCH(int, source);
        QFETCH(QList<int>, over);
        QFETCH(QStringList, after);
        QFETCH(int, selected);
        ShownForm s;
        s.fill(before);
        s.clickRow(source);
        s.form.archiveListPanel().pressed(Qt::LeftButton, {}, s.at(source));
        QVERIFY(s.form.archiveListPanel().reorderArmed());
        for (int row : over) {
            s.moveOver(row);
            QVERIFY(!s.form.archiveListPanel().reorderTarget().isValid()); // none between events
        }
        // The swaps are made by the moves, as reveal and gestureIgnoresTheHourglass show without
        // any release; the release only ends the gesture.
        s.form.archiveListPanel().released(Qt::LeftButton, {}, s.at(over.last()));
        QCOMPARE(archiveEntries(s.form), after);
        QCOMPARE(s.form.selectedArchivePosition(), selected);
        // reorderSource is 0-based while selected is 1-based, hence the +1.
        QCOMPARE(s.form.archiveListPanel().reorderSource().row() + 1, selected);
        QVERIFY(!s.form.archiveListPanel().reorderArmed());
        QCOMPARE(s.form.archiveListPointer(), int(MainWindow::ArrowPointer));
    }

    // The first move reports the left button, yet with no press on the list the panel is not
    // armed, so only the pointer changes.
    void noChangeWithoutArmingOrOutsideTheEntries()
    {
        ShownForm s;
        const QStringList abcd{"/A.zip", "/B.zip", "/C.zip", "/D.zip"};
        s.fill(abcd);
        s.clickRow(0);
        s.form.setPointer(MainWindow::CustomPointer);
        s.moveOver(2); // no button pressed on the list
        QCOMPARE(archiveEntries(s.form), abcd);
        QCOMPARE(s.form.pointer(), int(MainWindow::DefaultPointer));     // only the pointer reset
        s.form.archiveListPanel().pressed(Qt::RightButton, {}, s.at(0)); // any button arms
        QVERIFY(s.form.archiveListPanel().reorderArmed());
        const QRect last = s.form.archiveListView()->visualRect(s.form.archiveList().index(3));
        // Twenty pixels under the last entry's rectangle there is no entry, so the armed drag has
        // no target and the order stays.
        s.form.archiveListPanel().pointerMoved(Qt::RightButton, {}, QPoint(last.center().x(), last.bottom() + 20));
        QCOMPARE(archiveEntries(s.form), abcd);
    }

    // A press below the entries leaves no source, so later moves over real rows reorder nothing.
    void pressOutsideTheEntriesCarriesNothing()
    {
        ShownForm s;
        const QStringList abcd{"/A.zip", "/B.zip", "/C.zip", "/D.zip"};
        s.fill(abcd);
        s.clickRow(1);
        const QRect last = s.form.archiveListView()->visualRect(s.form.archiveList().index(3));
        s.form.archiveListPanel().pressed(Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 20));
        QVERIFY(!s.form.archiveListPanel().reorderSource().isValid());
        QCOMPARE(s.form.archiveListPointer(), int(MainWindow::DefaultPointer)); // no drag pointer without an entry
        s.moveOver(0);
        s.moveOver(2);
        QCOMPARE(archiveEntries(s.form), abcd);
    }

    // No click comes first, so the press alone picks the source. After the removal the list is A C
    // D; had the source stayed at row 2, the move over row 2 would be over itself and change
    // nothing, so A D C shows that it followed C.
    void sourceFollowsItsEntry()
    {
        ShownForm s;
        s.fill({"/A.zip", "/B.zip", "/C.zip", "/D.zip"});
        s.form.archiveListPanel().pressed(Qt::LeftButton, {}, s.at(2)); // C
        s.form.archiveList().removeAt(2);                               // B (position 2) goes; C moves up to row 1
        s.moveOver(2);
        QCOMPARE(archiveEntries(s.form), (QStringList{"/A.zip", "/D.zip", "/C.zip"}));
    }

    // A busy pointer blocks neither the press nor the swap, and the move keeps it instead of
    // restoring the default.
    void gestureIgnoresTheHourglass()
    {
        ShownForm s;
        s.fill({"/A.zip", "/B.zip"});
        s.form.setPointer(MainWindow::BusyPointer);
        s.clickRow(0);
        s.form.archiveListPanel().pressed(Qt::LeftButton, {}, s.at(0));
        s.moveOver(1);
        QCOMPARE(archiveEntries(s.form), (QStringList{"/B.zip", "/A.zip"}));
        QCOMPARE(s.form.pointer(), int(MainWindow::BusyPointer));
    }

    // A row is scrolled to an edge and the source dragged onto it; the pointer's screen row picks
    // the neighbour of the target to show. The cases place the bounds between 304 and 305 (the
    // entry before) and between 364 and 365 (the entry after); the first and last entries have no
    // neighbour on that side.
    void reveal_data()
    {
        QTest::addColumn<int>("edgeRow"); // row scrolled to an edge of the view
        QTest::addColumn<bool>("atTop");  // that edge: top or bottom
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("screenRow");
        QTest::addColumn<int>("revealed"); // row made visible, -1: no scrolling
        QTest::newRow("high on the screen: the entry above") << 20 << true << 21 << 20 << 300 << 19;
        QTest::newRow("row 304") << 20 << true << 21 << 20 << 304 << 19;
        QTest::newRow("row 305: nothing") << 20 << true << 21 << 20 << 305 << -1;
        QTest::newRow("row 364: nothing") << 20 << false << 19 << 20 << 364 << -1;
        QTest::newRow("row 365: the entry below") << 20 << false << 19 << 20 << 365 << 21;
        QTest::newRow("low on the screen") << 20 << false << 19 << 20 << 1000 << 21;
        QTest::newRow("first entry: nothing above") << 0 << true << 1 << 0 << 0 << -1;
        QTest::newRow("last entry: nothing below") << 29 << false << 28 << 29 << 1000 << -1;
    }
    void reveal()
    {
        QFETCH(int, edgeRow);
        QFETCH(bool, atTop);
        QFETCH(int, source);
        QFETCH(int, target);
        QFETCH(int, screenRow);
        QFETCH(int, revealed);
        ShownForm s;
        QStringList paths;
        // Two-digit numbers (e00 to e29) keep every text distinct, so no move falls under the rule
        // that equal texts never swap.
        for (int i = 0; i < 30; ++i)
            paths << QStringLiteral("/archives/e%1.zip").arg(i, 2, 10, QLatin1Char('0'));
        s.fill(paths);
        QTreeView* view = s.form.archiveListView();
        view->scrollTo(s.form.archiveList().index(edgeRow),
                       atTop ? QAbstractItemView::PositionAtTop : QAbstractItemView::PositionAtBottom);
        QVERIFY(s.fullyVisible(edgeRow));
        // The row to reveal must start hidden, or a reveal could pass without any scrolling.
        if (revealed >= 0)
            QVERIFY(!s.fullyVisible(revealed));
        // Kept to show that the cases without a reveal did not scroll at all.
        const int scrolledBefore = view->verticalScrollBar()->value();
        s.clickRow(source);
        s.form.archiveListPanel().pressed(Qt::LeftButton, {}, s.at(source));
        // The press ran with the default row 340; from here the session reports this row to the
        // move.
        s.screenRow = screenRow;
        s.moveOver(target);
        // textAt is 1-based, so target + 1 names the target row, which now holds the source's
        // path.
        QCOMPARE(s.form.archiveList().textAt(target + 1), paths.at(source)); // the swap happened
        if (revealed >= 0)
            QVERIFY(s.fullyVisible(revealed));
        else
            QCOMPARE(view->verticalScrollBar()->value(), scrolledBefore);
    }

    // Each case runs for list 1, the archive list, and list 2, the results list: a plain move
    // turns any pointer but the busy one into the default.
    void pointerResetOnMovement_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        for (int list : {1, 2}) {
            const QByteArray l = "ListView" + QByteArray::number(list);
            QTest::newRow(l + ", custom") << list << int(MainWindow::CustomPointer) << int(MainWindow::DefaultPointer);
            QTest::newRow(l + ", arrow") << list << int(MainWindow::ArrowPointer) << int(MainWindow::DefaultPointer);
            QTest::newRow(l + ", default")
                << list << int(MainWindow::DefaultPointer) << int(MainWindow::DefaultPointer);
            QTest::newRow(l + ", hourglass stays")
                << list << int(MainWindow::BusyPointer) << int(MainWindow::BusyPointer);
        }
    }
    // Checks the reset twice, through real mouse moves and then through each list's own move
    // handler with no button, setting the pointer back in between.
    void pointerResetOnMovement()
    {
        QFETCH(int, list);
        QFETCH(int, before);
        QFETCH(int, after);
        ShownForm s;
        s.fill({"/A.zip"});
        s.form.setPointer(before);
        QWidget* viewport = list == 1 ? s.form.archiveListView()->viewport() : s.form.resultsView()->viewport();
        // Two moves, so at least one reaches the list whatever the pointer's
        // last position was.
        QTest::mouseMove(viewport, QPoint(5, 5)); // routed by the window
        QTest::mouseMove(viewport, QPoint(20, 10));
        QCOMPARE(s.form.pointer(), after);
        s.form.setPointer(before);
        if (list == 1)
            s.form.archiveListPanel().pointerMoved(Qt::NoButton, {}, QPoint(20, 10));
        else
            s.form.resultsListPointerMoved(Qt::NoButton, {}, QPoint(20, 10));
        QCOMPARE(s.form.pointer(), after);
    }

    // The press, not an earlier click, picks the entry dragged: clicking row 3 then pressing row 1
    // drags B, which swaps with C to give A C B D and selects position 3.
    void mouseEventsOnTheList_data()
    {
        QTest::addColumn<int>("clickedBefore"); // row clicked before the drag, -1: none
        QTest::addColumn<int>("pressed");
        QTest::addColumn<QList<int>>("over");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("selected");
        QTest::newRow("no click before") << -1 << 0 << QList<int>{1, 2}
                                         << QStringList{"/B.zip", "/C.zip", "/A.zip", "/D.zip"} << 3;
        QTest::newRow("same entry clicked before")
            << 0 << 0 << QList<int>{1, 2} << QStringList{"/B.zip", "/C.zip", "/A.zip", "/D.zip"} << 3;
        QTest::newRow("another entry clicked before")
            << 3 << 1 << QList<int>{2} << QStringList{"/A.zip", "/C.zip", "/B.zip", "/D.zip"} << 3;
        QTest::newRow("upwards, another clicked before")
            << 0 << 3 << QList<int>{2, 1} << QStringList{"/A.zip", "/D.zip", "/B.zip", "/C.zip"} << 2;
    }
    // The press brings the custom drag pointer, every move keeps it, and the release brings back
    // the arrow with the list reordered and the moved entry selected.
    void mouseEventsOnTheList()
    {
        // The whole gesture through real mouse events on the list.
        QFETCH(int, clickedBefore);
        QFETCH(int, pressed);
        QFETCH(QList<int>, over);
        QFETCH(QStringList, after);
        QFETCH(int, selected);
        ShownForm s;
        s.fill({"/A.zip", "/B.zip", "/C.zip", "/D.zip"});
        QWidget* viewport = s.form.archiveListView()->viewport();
        if (clickedBefore >= 0) {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, s.at(clickedBefore));
            QCOMPARE(s.form.archiveListPointer(), int(MainWindow::ArrowPointer)); // a click alone leaves the arrow
        }
        QTest::mousePress(viewport, Qt::LeftButton, {}, s.at(pressed));
        QVERIFY(s.form.archiveListPanel().reorderArmed());
        QCOMPARE(s.form.archiveListPointer(), int(MainWindow::CustomPointer)); // the drag pointer from the press
        for (int row : over) {
            QTest::mouseMove(viewport, s.at(row));
            QCOMPARE(s.form.archiveListPointer(), int(MainWindow::CustomPointer));
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, s.at(over.last()));
        QCOMPARE(archiveEntries(s.form), after);
        QVERIFY(!s.form.archiveListPanel().reorderArmed());
        QCOMPARE(s.form.archiveListPointer(), int(MainWindow::ArrowPointer));
        QCOMPARE(s.form.selectedArchivePosition(), selected);
    }
};

// Creates the application object that the shown windows need, then runs every test slot, each fed
// by the rows of its _data slot.
QTEST_MAIN(TestReorderDrag)
#include "tst_reorder_drag.moc"
