// The results list's selection, with the find bar's rows kept beside the
// selection model (ResultsSelection): clicks, keys and changes to the list
// after a find must leave the same rows selected, and the list must look the
// same, as when those rows are the selection model's own ranges. Each case
// runs on two lists side by side: one plain table with the rows selected
// in its selection model, and the results list with the same rows found.
// Assistive technology (a screen reader) must read the same selection off
// both lists: Qt's own table interface off the plain one, the results
// list's own off the other.
#include "core/results/results_store.h"
#include "desktop/desktop_services.h"
#include "fake_platform.h"
#include "ui/results_selection.h"
#include "ui/results_view.h"
#include "ui/row_selection.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <algorithm>

using namespace corvane;

namespace {

constexpr int RowCount = 20;

void setUp(QTableView* view, ResultsStore& store, int x)
{
    for (int i = 0; i < RowCount; ++i)
        store.append(QStringLiteral("/a.zip/row %1").arg(i));
    store.flushPendingRows();
    view->setModel(&store);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->setGeometry(x, 10, 260, 420);
}

class TwoLists {
public:
    TwoLists()
    {
        plain = new QTableView(&window);
        ours = new ResultsView(assistive, &window);
        setUp(plain, plainRows, 10);
        setUp(ours, ourRows, 290);
        elsewhere = new QLineEdit(&window);
        elsewhere->setGeometry(10, 440, 100, 20);
        window.resize(570, 470);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qWarning("window not active");
    }

    // The rows (0-based, ascending) as a find selects them, the first one
    // current.
    void find(const std::vector<int>& rows)
    {
        selectRows(*plain, rows);
        ours->rowSelection()->selectFoundRows(rows);
        if (!rows.empty()) {
            plain->selectionModel()->setCurrentIndex(plainRows.index(rows.front()), QItemSelectionModel::NoUpdate);
            ours->selectionModel()->setCurrentIndex(ourRows.index(rows.front()), QItemSelectionModel::NoUpdate);
        }
    }

    // One step on both lists: "click 5", "ctrl-click 5", "shift-click 5",
    // "right-click 5", "ctrl-drag 5 9 7", "key Down", "key Ctrl+Space",
    // "key shift+Down", "key Ctrl+A", "remove 3 4", "clear".
    void step(const QString& what)
    {
        const QStringList words = what.split(QLatin1Char(' '));
        for (QTableView* view : {plain, static_cast<QTableView*>(ours)}) {
            ResultsStore& store = view == plain ? plainRows : ourRows;
            const auto at = [&](int i) { return view->visualRect(store.index(words.at(i).toInt())).center(); };
            const QString& verb = words.first();
            if (verb.endsWith(QLatin1String("click"))) {
                Qt::KeyboardModifiers modifiers;
                if (verb.startsWith(QLatin1String("ctrl")))
                    modifiers = Qt::ControlModifier;
                else if (verb.startsWith(QLatin1String("shift")))
                    modifiers = Qt::ShiftModifier;
                const Qt::MouseButton button =
                    verb.startsWith(QLatin1String("right")) ? Qt::RightButton : Qt::LeftButton;
                QTest::mouseClick(view->viewport(), button, modifiers, at(1));
            } else if (verb == QLatin1String("ctrl-drag")) {
                // Pressed on the first row, moved over each of the others in turn.
                QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(1));
                for (int i = 2; i < words.size(); ++i) {
                    QMouseEvent move(QEvent::MouseMove, QPointF(at(i)), view->viewport()->mapToGlobal(QPointF(at(i))),
                                     Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
                    QApplication::sendEvent(view->viewport(), &move);
                }
                QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at(int(words.size()) - 1));
            } else if (verb == QLatin1String("key")) {
                const QKeySequence key = QKeySequence::fromString(words.at(1));
                QTest::keyClick(view, Qt::Key(key[0].key()), key[0].keyboardModifiers());
            } else if (verb == QLatin1String("remove")) {
                store.removeRanges({{words.at(1).toInt() + 1, words.at(2).toInt() + 1}});
            } else if (verb == QLatin1String("clear")) {
                store.clear();
            } else {
                QFAIL(qPrintable(QStringLiteral("no such step: ") + what));
            }
        }
    }

    QList<int> plainSelected() const
    {
        QList<int> rows;
        for (const QModelIndex& i : plain->selectionModel()->selectedRows())
            rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    QList<int> ourSelected() const
    {
        QList<int> rows;
        for (const RowRanges::Run& run : ours->rowSelection()->selectedRuns().runs()) {
            for (int r = run.first; r <= run.last; ++r)
                rows << r;
        }
        return rows;
    }

    // What the view tells assistive technology; it outlives the view.
    FakeAssistiveTechnology assistive;
    QWidget window;
    ResultsStore plainRows;
    ResultsStore ourRows;
    QTableView* plain;
    ResultsView* ours;
    QLineEdit* elsewhere;
};

// The cells a table interface reports selected, as (row, column), ascending.
QList<QPair<int, int>> cellsReported(const QList<QAccessibleInterface*>& cells)
{
    QList<QPair<int, int>> places;
    for (QAccessibleInterface* cell : cells) {
        if (!cell || !cell->tableCellInterface())
            return {{-1, -1}};
        places.append({cell->tableCellInterface()->rowIndex(), cell->tableCellInterface()->columnIndex()});
    }
    std::sort(places.begin(), places.end());
    return places;
}

QList<int> sorted(QList<int> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

// The events the view sends to assistive technology (with the offscreen
// platform none is ever active to hear them), as the desktop passes them on.
class HeardEvents {
public:
    explicit HeardEvents(TwoLists& lists) : m_assistive(lists.assistive), m_view(lists.ours) {}
    // How many events of the type came from the view.
    int count(QAccessible::Event type) const
    {
        return int(std::count_if(m_assistive.told.begin(), m_assistive.told.end(),
                                 [&](const FakeAssistiveTechnology::Told& told) {
                                     return told.control == m_view && accessibleEventOf(told.change) == type;
                                 }));
    }
    void clear() { m_assistive.told.clear(); }

private:
    FakeAssistiveTechnology& m_assistive;
    const ResultsView* m_view;
};

} // namespace

class TestResultsSelection : public QObject {
    Q_OBJECT
private slots:
    void actsAsTheSelectionModel_data()
    {
        QTest::addColumn<QList<int>>("found");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("selected"); // after the last step, as both lists have it
        const QList<int> found{1, 3, 4, 5, 9, 12};
        QTest::newRow("click a row found") << found << QStringList{"click 4"} << QList<int>{4};
        QTest::newRow("click a row not found") << found << QStringList{"click 7"} << QList<int>{7};
        QTest::newRow("ctrl-click a row found") << found << QStringList{"ctrl-click 4"} << QList<int>{1, 3, 5, 9, 12};
        QTest::newRow("ctrl-click a row not found")
            << found << QStringList{"ctrl-click 7"} << QList<int>{1, 3, 4, 5, 7, 9, 12};
        QTest::newRow("ctrl-click found rows, then one again")
            << found << QStringList{"ctrl-click 9", "ctrl-click 1", "ctrl-click 9"} << QList<int>{3, 4, 5, 9, 12};
        QTest::newRow("shift-click below the current row")
            << found << QStringList{"shift-click 7"} << QList<int>{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("shift-click, then shift-click nearer")
            << found << QStringList{"shift-click 10", "shift-click 6"} << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("ctrl-click, then shift-click keeps the rows found")
            << found << QStringList{"ctrl-click 7", "shift-click 10"} << QList<int>{1, 3, 4, 5, 7, 8, 9, 10, 12};
        QTest::newRow("right-click a row found, then shift-click")
            << found << QStringList{"right-click 4", "shift-click 6"} << QList<int>{4, 5, 6};
        QTest::newRow("right-click a row found keeps the rest")
            << found << QStringList{"right-click 9"} << QList<int>{1, 3, 4, 5, 9, 12};
        QTest::newRow("right-click a row not found") << found << QStringList{"right-click 8"} << QList<int>{8};
        QTest::newRow("ctrl-drag from a row found") << found << QStringList{"ctrl-drag 3 6"} << QList<int>{1, 9, 12};
        QTest::newRow("ctrl-drag from a row found, down and back up")
            << found << QStringList{"ctrl-drag 3 10 5"} << QList<int>{1, 9, 12};
        QTest::newRow("ctrl-drag from a row not found")
            << found << QStringList{"ctrl-drag 6 10"} << QList<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 12};
        QTest::newRow("ctrl+space changes nothing") << found << QStringList{"key Ctrl+Space"} << found;
        QTest::newRow("down") << found << QStringList{"key Down"} << QList<int>{2};
        QTest::newRow("shift+down twice")
            << found << QStringList{"key Shift+Down", "key Shift+Down"} << QList<int>{1, 2, 3};
        QTest::newRow("ctrl+a") << found << QStringList{"key Ctrl+A"} << [] {
            QList<int> all;
            for (int r = 0; r < RowCount; ++r)
                all << r;
            return all;
        }();
        QTest::newRow("rows removed across runs") << found << QStringList{"remove 4 10"} << QList<int>{1, 3, 5};
        QTest::newRow("rows removed, then a click")
            << found << QStringList{"remove 0 2", "ctrl-click 1"} << QList<int>{0, 2, 6, 9};
        QTest::newRow("rows removed, then shift-click")
            << found << QStringList{"remove 1 3", "shift-click 1"} << QList<int>{0, 1, 2, 6, 9};
        QTest::newRow("the list cleared") << found << QStringList{"clear"} << QList<int>{};
        // A press on a found row moves it into the model's own ranges; what a
        // Shift gesture then replaces must be what it would have replaced.
        QTest::newRow("right-click two rows found, then shift-click")
            << found << QStringList{"right-click 4", "right-click 9", "shift-click 11"} << QList<int>{9, 10, 11};
        QTest::newRow("right-click two rows found, then shift+down")
            << found << QStringList{"right-click 4", "right-click 9", "key Shift+Down"} << QList<int>{9, 10};
        QTest::newRow("ctrl-click, right-click a row found, then shift+up")
            << found << QStringList{"ctrl-click 2", "right-click 12", "key Shift+Up"}
            << QList<int>{1, 3, 4, 5, 9, 11, 12};
        QTest::newRow("ctrl-click two rows found, right-click one, then shift+up")
            << found << QStringList{"ctrl-click 4", "ctrl-click 5", "right-click 1", "key Shift+Up"}
            << QList<int>{0, 1, 3, 5, 9, 12};
        QTest::newRow("nothing found, shift-click")
            << QList<int>{} << QStringList{"shift-click 3"} << QList<int>{0, 1, 2, 3};
    }
    void actsAsTheSelectionModel()
    {
        QFETCH(QList<int>, found);
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, selected);
        TwoLists lists;
        lists.find(std::vector<int>(found.begin(), found.end()));
        QCOMPARE(lists.ourSelected(), found);
        QCOMPARE(lists.plainSelected(), found);
        for (const QString& step : steps) {
            lists.step(step);
            QCOMPARE(lists.ourSelected(), lists.plainSelected());
            QCOMPARE(lists.ours->currentIndex().row(), lists.plain->currentIndex().row());
        }
        QCOMPARE(lists.plainSelected(), selected);
        // And the lists look the same, with the keyboard elsewhere.
        lists.elsewhere->setFocus();
        QTRY_VERIFY(lists.elsewhere->hasFocus());
        const QImage plainLook = lists.plain->viewport()->grab().toImage();
        const QImage ourLook = lists.ours->viewport()->grab().toImage();
        QVERIFY(plainLook == ourLook);
    }

    // Seeded runs of random gestures after a find: the two lists agree after
    // every step.
    void randomGesturesActAsTheSelectionModel()
    {
        const QList<int> found{1, 3, 4, 5, 9, 12};
        const QStringList verbs{"click",        "ctrl-click",     "ctrl-click", "shift-click",
                                "right-click",  "ctrl-drag",      "key Down",   "key Shift+Down",
                                "key Shift+Up", "key Ctrl+Space", "remove"};
        QRandomGenerator random(29);
        for (int run = 0; run < 300; ++run) {
            TwoLists lists;
            lists.find(std::vector<int>(found.begin(), found.end()));
            QStringList steps;
            const int count = 2 + int(random.bounded(4));
            for (int i = 0; i < count; ++i) {
                const QString& verb = verbs.at(int(random.bounded(verbs.size())));
                const int row = int(random.bounded(14));
                if (verb.startsWith(QLatin1String("key")))
                    steps << verb;
                else if (verb == QLatin1String("ctrl-drag") || verb == QLatin1String("remove"))
                    steps << QStringLiteral("%1 %2 %3").arg(verb).arg(row).arg(row + int(random.bounded(4)));
                else
                    steps << QStringLiteral("%1 %2").arg(verb).arg(row);
                lists.step(steps.last());
                if (lists.ourSelected() != lists.plainSelected() ||
                    lists.ours->currentIndex().row() != lists.plain->currentIndex().row())
                    QFAIL(qPrintable(QStringLiteral("the lists differ after: ") + steps.join(QStringLiteral(", "))));
            }
        }
    }

    // Listeners hear of every change of the found rows, and of nothing when
    // a find selects the rows it selected before.
    void listenersHearOfChanges()
    {
        TwoLists lists;
        ResultsSelection& selection = *lists.ours->rowSelection();
        QSignalSpy heard(&selection, &QItemSelectionModel::selectionChanged);
        const QList<QPair<std::vector<int>, bool>> finds{
            {{2, 4, 6}, true}, {{2, 4, 6}, false}, {{2, 4}, true}, {{}, true}, {{}, false}};
        for (const auto& f : finds) {
            heard.clear();
            selection.selectFoundRows(f.first);
            QCOMPARE(!heard.isEmpty(), f.second);
        }
        selection.selectFoundRows({5, 6});
        heard.clear();
        lists.step(QStringLiteral("remove 6 6")); // a found row goes
        QVERIFY(!heard.isEmpty());
        heard.clear();
        lists.step(QStringLiteral("remove 9 10")); // none does
        QVERIFY(heard.isEmpty());
        lists.step(QStringLiteral("click 2"));
        QVERIFY(!heard.isEmpty());
        QVERIFY(selection.foundRows().empty());
    }

    // A screen reader sees the rows selected that the user sees: the found
    // ones, the clicked ones and both together, each cell and the table
    // reporting what ResultsSelection holds, as Qt's own interface reports
    // the plain list's selection.
    void screenReadersSeeTheSelection_data()
    {
        QTest::addColumn<QList<int>>("found");
        QTest::addColumn<QStringList>("steps");
        const QList<int> found{1, 3, 4, 5, 9, 12};
        QTest::newRow("found") << found << QStringList{};
        QTest::newRow("clicked") << QList<int>{} << QStringList{"click 2", "ctrl-click 6", "ctrl-click 7"};
        QTest::newRow("clicked, shift-clicked") << QList<int>{} << QStringList{"click 2", "shift-click 5"};
        QTest::newRow("found, one clicked into and one out of the selection")
            << found << QStringList{"ctrl-click 7", "ctrl-click 4"};
        QTest::newRow("found, then shift-clicked over them") << found << QStringList{"ctrl-click 7", "shift-click 10"};
        QTest::newRow("found, rows removed") << found << QStringList{"remove 4 6"};
        QTest::newRow("found, then all") << found << QStringList{"key Ctrl+A"};
        QTest::newRow("found, then one clicked") << found << QStringList{"click 8"};
    }
    void screenReadersSeeTheSelection()
    {
        QFETCH(QList<int>, found);
        QFETCH(QStringList, steps);
        TwoLists lists;
        lists.find(std::vector<int>(found.begin(), found.end()));
        for (const QString& step : steps)
            lists.step(step);
        QCOMPARE(lists.ourSelected(), lists.plainSelected());

        QAccessibleInterface* ourTable = QAccessible::queryAccessibleInterface(lists.ours);
        QAccessibleInterface* plainTable = QAccessible::queryAccessibleInterface(lists.plain);
        QVERIFY(ourTable && plainTable);
        QCOMPARE(ourTable->role(), QAccessible::Table);
        QAccessibleTableInterface* ours = ourTable->tableInterface();
        QAccessibleTableInterface* plain = plainTable->tableInterface();
        QVERIFY(ours && plain);
        const ResultsSelection& selection = *lists.ours->rowSelection();
        const int rows = lists.ourRows.rowCount();
        const int columns = static_cast<QAbstractItemModel&>(lists.ourRows).columnCount();
        QCOMPARE(ours->rowCount(), rows);
        QCOMPARE(ours->columnCount(), columns);
        for (int row = 0; row < rows; ++row) {
            const bool selected = selection.rowSelected(row);
            QCOMPARE(plain->isRowSelected(row), selected); // the plain list agrees
            QCOMPARE(ours->isRowSelected(row), selected);
            for (int column = 0; column < columns; ++column) {
                QAccessibleInterface* cell = ours->cellAt(row, column);
                QVERIFY(cell && cell->tableCellInterface());
                QCOMPARE(cell->role(), QAccessible::Cell);
                QCOMPARE(cell->state().selected, selected);
                QCOMPARE(cell->tableCellInterface()->isSelected(), selected);
                QCOMPARE(cell->tableCellInterface()->rowIndex(), row);
                QCOMPARE(cell->text(QAccessible::Name), plain->cellAt(row, column)->text(QAccessible::Name));
            }
        }
        QCOMPARE(ours->selectedRows(), lists.plainSelected());
        QCOMPARE(sorted(plain->selectedRows()), lists.plainSelected());
        QCOMPARE(ours->selectedRowCount(), lists.plainSelected().size());
        QCOMPARE(ours->selectedCellCount(), plain->selectedCellCount());
        QCOMPARE(ours->selectedCellCount(), lists.plainSelected().size() * columns);
        QCOMPARE(cellsReported(ours->selectedCells()), cellsReported(plain->selectedCells()));
        QCOMPARE(ours->selectedColumns(), plain->selectedColumns());
        QCOMPARE(ours->selectedColumnCount(), plain->selectedColumnCount());
    }

    // The table's children are where Qt's own table has them, so that the
    // events Qt's view sends about a child (by its index) name the same
    // one: the headers' row first, each row led by its header.
    void screenReadersFindTheCellsWhereQtHasThem()
    {
        TwoLists lists;
        lists.find({2, 3});
        QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(lists.ours);
        QAccessibleInterface* plain = QAccessible::queryAccessibleInterface(lists.plain);
        QCOMPARE(ours->childCount(), plain->childCount());
        QVERIFY(ours->childCount() > RowCount);
        for (int i = 0; i < plain->childCount(); ++i) {
            QAccessibleInterface* ourChild = ours->child(i);
            QAccessibleInterface* plainChild = plain->child(i);
            QVERIFY(ourChild && plainChild);
            QCOMPARE(ourChild->role(), plainChild->role());
            QCOMPARE(ourChild->text(QAccessible::Name), plainChild->text(QAccessible::Name));
            QCOMPARE(ourChild->parent(), ours);
            QCOMPARE(ours->indexOfChild(ourChild), i);
            QCOMPARE(ours->child(i), ourChild); // the same one when asked again
        }
        // The current row's cell has the focus; the point of a cell is that cell.
        QAccessibleInterface* focused = ours->focusChild();
        QVERIFY(focused && focused->tableCellInterface());
        QCOMPARE(focused->tableCellInterface()->rowIndex(), 2);
        QVERIFY(focused->state().focused);
        QAccessibleInterface* cell = ours->tableInterface()->cellAt(5, 0);
        QCOMPARE(ours->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
        // Rows removed above a cell: the cell asked for at a place is the
        // one there now.
        lists.step(QStringLiteral("remove 0 1"));
        cell = ours->tableInterface()->cellAt(5, 0);
        QCOMPARE(cell->tableCellInterface()->rowIndex(), 5);
        QCOMPARE(cell->text(QAccessible::Name), lists.ourRows.index(5).data().toString());
        QVERIFY(cell->state().selected == false && ours->tableInterface()->cellAt(0, 0)->state().selected);
    }

    // A screen reader selects and deselects rows of both parts.
    void screenReadersSelectRows()
    {
        TwoLists lists;
        lists.find({1, 3, 4});
        QAccessibleTableInterface* table = QAccessible::queryAccessibleInterface(lists.ours)->tableInterface();
        QVERIFY(table->unselectRow(3));
        QVERIFY(table->selectRow(7));
        QCOMPARE(lists.ourSelected(), (QList<int>{1, 4, 7}));
        QAccessibleInterface* cell = table->cellAt(4, 0);
        QVERIFY(cell->actionInterface());
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(lists.ourSelected(), (QList<int>{1, 7}));
        QVERIFY(!cell->state().selected);
        QCOMPARE(table->selectedRows(), (QList<int>{1, 7}));
    }

    // A screen reader hears of each change of the found rows, as one event
    // however many rows changed, and of nothing when a find selects what it
    // selected before.
    void screenReadersHearOfChanges()
    {
        TwoLists lists;
        HeardEvents heard(lists);
        ResultsSelection& selection = *lists.ours->rowSelection();
        const QList<QPair<std::vector<int>, int>> finds{{{2, 4, 6}, 1}, {{2, 4, 6}, 0}, {{2, 4}, 1}, {{}, 1}, {{}, 0}};
        for (const auto& f : finds) {
            heard.clear();
            selection.selectFoundRows(f.first);
            QCOMPARE(heard.count(QAccessible::SelectionWithin), f.second);
        }
        std::vector<int> many;
        for (int row = 0; row < RowCount; row += 2)
            many.push_back(row);
        heard.clear();
        selection.selectFoundRows(many);
        QCOMPARE(heard.count(QAccessible::SelectionWithin), 1);
        heard.clear();
        lists.step(QStringLiteral("remove 4 4")); // a found row goes
        QCOMPARE(heard.count(QAccessible::SelectionWithin), 1);
        heard.clear();
        lists.step(QStringLiteral("click 3")); // the found rows go, a row is selected
        QCOMPARE(heard.count(QAccessible::SelectionWithin), 1);
    }
};

QTEST_MAIN(TestResultsSelection)
#include "tst_results_selection.moc"
