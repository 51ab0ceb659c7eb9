// Finding rows in the results list (Ctrl+F): the find bar, the matching
// rules, the selection it makes and the moves between matches.
#include "core/find/row_finder.h"
#include "fake_platform.h"
#include "ui/main_window.h"
#include "ui/row_selection.h"
#include "window_support.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

using namespace corvane;

namespace {

// Test fixture that builds a MainWindow on a FakePlatform, fills its results list with the given
// rows and shows the window active. The fields must stay in this order: members are constructed in
// declaration order, so fake exists before form is given fake.platform().
class ShownForm {
public:
    // The rows are flushed before showActive, so the window first appears with every row already
    // in the list; eachMatchShowsWhole relies on this when it expects a new list to be scrolled to
    // its end.
    explicit ShownForm(const QStringList& rows) : form(fake.platform())
    {
        for (const QString& r : rows)
            form.results().append(r);
        form.results().flushPendingRows();
        showActive(form);
    }
    // The rows the results list has selected, found or picked by hand.
    QList<int> selectedRows()
    {
        QList<int> rows;
        // Each run is an inclusive first..last span, and it is expanded into single row numbers in
        // run order. The tests compare against ascending lists, so the result is ascending only if
        // the runs come in ascending order.
        for (const RowRanges::Run& run : form.resultsSelection().selectedRuns().runs()) {
            for (int r = run.first; r <= run.last; ++r)
                rows << r;
        }
        return rows;
    }
    // Replaces the find field's text with text. The field is cleared first, so every call starts
    // from an empty query, and type("") leaves it empty. ASCII text is typed one key at a time, so
    // each prefix is searched in turn; for example "re:(" passes through "r", "re" and "re:".
    void type(const QString& text)
    {
        form.findPanel().field()->clear();
        // Empty text counts as ASCII; keyClicks with nothing to type leaves the cleared field as
        // it is.
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(form.findPanel().field(), text); // keystroke by keystroke
        else
            form.findPanel().field()->setText(text);
    }
    FakePlatform fake;
    MainWindow form;
};

// The part of the results list's rows that the find bar leaves in view, in
// the viewport's coordinates.
QRect uncoveredRows(MainWindow& form)
{
    QWidget* rows = form.resultsView()->viewport();
    QRect area = rows->rect();
    if (form.findPanel().isVisible())
        area.setBottom(rows->mapFrom(&form, form.findPanel().geometry().topLeft()).y() - 1);
    return area;
}

// True only if the row's whole cell lies in the uncovered area. A row that is partly scrolled out
// or partly under the find bar fails, and so does a row whose visualRect is empty.
bool wholeInView(MainWindow& form, int row)
{
    const QRect cell = form.resultsView()->visualRect(form.results().index(row));
    return !cell.isEmpty() && uncoveredRows(form).contains(cell);
}

// Seven rows picked so queries can differ only by case (Docs/docs, README/Readme/readme), by which
// part of the path they match, by non-ASCII letters and by a control character.
const QStringList Rows{
    "/x/Docs.zip/README.txt",                  // 0
    "/x/docs.zip/guide/intro.md",              // 1
    "/x/src.zip/main.c",                       // 2
    "/x/src.zip/Readme.MD",                    // 3
    "/x/src.zip/lib/readme-old.md",            // 4
    QString::fromUtf8("/x/Ünï.zip/Größe.txt"), // 5
    "/x/odd.zip/a\tb.txt",                     // 6: shown as "a?b.txt"
};

} // namespace

class TestWindowFind : public QObject {
    Q_OBJECT
private slots:
    // Each case gives a query, the rows it must select in ascending order, and text the status
    // label must contain. For example, "readme" finds rows 0, 3 and 4 in any case, so the status
    // reads "3 of 7 rows".
    void matching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("status");
        QTest::newRow("any case") << "readme" << QList<int>{0, 3, 4} << "3 of 7 rows";
        QTest::newRow("archive part") << "DOCS.ZIP" << QList<int>{0, 1} << "2 of 7 rows";
        QTest::newRow("nothing") << "nowhere" << QList<int>{} << "0 of 7 rows";
        // Upper-case Ö together with SS for ß must find nothing, so matching in any case is not
        // expected to turn SS into ß.
        QTest::newRow("non-ASCII, any case") << QString::fromUtf8("GRÖSSE") << QList<int>{} << "0 of 7 rows";
        QTest::newRow("non-ASCII") << QString::fromUtf8("größe") << QList<int>{5} << "1 of 7 rows";
        // The tab in row 6 is matched as the "?" it is shown as, not as the tab itself.
        QTest::newRow("the shown ? of a control character") << "a?b" << QList<int>{6} << "1 of 7 rows";
        // "re:" makes the rest a regular expression. Row 3 ends in ".MD" and still matches, so
        // expressions also ignore case.
        QTest::newRow("expression") << "re:\\.md$" << QList<int>{1, 3, 4} << "3 of 7 rows";
        QTest::newRow("expression, any case") << "re:^/X/SRC" << QList<int>{2, 3, 4} << "3 of 7 rows";
        // An expression that does not compile selects nothing, and the status shows "invalid
        // expression" instead of a count.
        QTest::newRow("invalid expression") << "re:(unclosed" << QList<int>{} << "invalid expression";
        // Without the prefix, "zip/re" is literal text. It matches Docs.zip/README (row 0) and
        // src.zip/Readme (row 3), but not row 4, where "lib/" comes between.
        QTest::newRow("re: without the prefix is text") << "zip/re" << QList<int>{0, 3} << "2 of 7 rows";
    }
    // Opens the bar with Ctrl+F on the list, types the query, and checks three things against the
    // same expected rows: the selection, the current match, and what the accessibility interface
    // reports.
    void matching()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, rows);
        QFETCH(QString, status);
        ShownForm s(Rows);
        // For the "nothing" and "invalid expression" cases this means an empty selection, not row
        // 2 left over.
        s.form.resultsView()->selectRow(2); // replaced by the matches
        QTest::keyClick(s.form.resultsView(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(s.form.findPanel().isVisible());
        QVERIFY(s.form.findPanel().field()->hasFocus());
        // The bar lies over the bottom of the results list.
        const QRect list = s.form.resultsView()->geometry();
        QVERIFY(list.contains(s.form.findPanel().geometry()));
        // The bar sits inside the list's rectangle with the same bottom edge, so it covers the
        // last rows in view instead of shrinking the list.
        QCOMPARE(s.form.findPanel().geometry().bottom(), list.bottom());
        s.type(query);
        QCOMPARE(s.selectedRows(), rows);
        QVERIFY(s.form.findPanel().status()->text().contains(status));
        // The current match is the first match in row order, or -1 when there is none.
        QCOMPARE(s.form.findPanel().currentMatchRow(), rows.isEmpty() ? -1 : rows.first());
        // A screen reader reads the same rows as selected off the window's list.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(s.form.resultsView());
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->tableInterface()->selectedRows(), rows);
        for (int row = 0; row < Rows.size(); ++row)
            QCOMPARE(table->tableInterface()->cellAt(row, 0)->state().selected, rows.contains(row));
    }

    // With 500 rows, a match falls where i % 100 == 7, which gives rows 7, 107, 207, 307 and 407.
    // Enter moves to the next match and Shift+Enter to the previous one, and both wrap around at
    // the ends. Esc closes the bar and hands focus back to the list.
    void enterMovesBetweenMatches()
    {
        QStringList many;
        for (int i = 0; i < 500; ++i)
            many << QStringLiteral("/a.zip/%1%2").arg(i % 100 == 7 ? "hit" : "row").arg(i);
        ShownForm s(many);
        s.form.findPanel().activate();
        s.type(QStringLiteral("HIT"));
        QCOMPARE(s.selectedRows(), (QList<int>{7, 107, 207, 307, 407}));
        QCOMPARE(s.form.findPanel().status()->text(), QStringLiteral("5 of 500 rows"));
        QTableView* view = s.form.resultsView();
        QCOMPARE(view->currentIndex().row(), 7);
        // Here the current row only needs to be partly in the viewport; eachMatchShowsWhole makes
        // the stricter check.
        QVERIFY(view->viewport()->rect().intersects(view->visualRect(s.form.results().index(7))));
        // Traced from row 7: Enter goes to 107, then 207; Shift+Enter goes back to 107, then 7;
        // Shift+Enter on the first match wraps to 407; Enter on the last match wraps to 7.
        const QList<QPair<bool, int>> steps{{false, 107}, {false, 207}, {true, 107},
                                            {true, 7},    {true, 407},  {false, 7}};
        for (const auto& step : steps) {
            QTest::keyClick(s.form.findPanel().field(), Qt::Key_Return,
                            step.first ? Qt::ShiftModifier : Qt::NoModifier);
            QCOMPARE(view->currentIndex().row(), step.second);
            QVERIFY(view->viewport()->rect().intersects(view->visualRect(s.form.results().index(step.second))));
            QCOMPARE(s.selectedRows().size(), 5); // moving keeps the selection
        }
        QTest::keyClick(s.form.findPanel().field(), Qt::Key_Escape);
        QVERIFY(!s.form.findPanel().isVisible());
        QVERIFY(view->hasFocus());
    }

    // Typing, Enter and Shift+Enter each put the current match whole in
    // view, clear of the find bar over the list's bottom, with every match
    // still selected.
    void eachMatchShowsWhole_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("every");          // a match every this many rows,
        QTest::addColumn<int>("offset");         // from this one
        QTest::addColumn<bool>("fromTop");       // the list scrolled to its top first (else at its end)
        QTest::addColumn<QString>("keys");       // n: Enter, p: Shift+Enter
        QTest::addColumn<QList<int>>("current"); // after typing, then after each key
        QTest::newRow("50,000 rows, first match below the rows in view")
            << 50000 << 1000 << 537 << true << "nnpp" << QList<int>{537, 1537, 2537, 1537, 537};
        QTest::newRow("matches near the end, from the top")
            << 50000 << 25000 << 24999 << true << "np" << QList<int>{24999, 49999, 24999};
        QTest::newRow("the last row, from the end") << 3000 << 3000 << 2999 << false << "" << QList<int>{2999};
        QTest::newRow("rows above, from the end")
            << 3000 << 1000 << 5 << false << "pnn" << QList<int>{5, 2005, 5, 1005};
        // Ten rows where every = 9 and offset = 0 give matches 0 and 9. Row 9, the last one, must
        // still be clear of the bar.
        QTest::newRow("a list that just fits the whole view") << 10 << 9 << 0 << true << "nn" << QList<int>{0, 9, 0};
    }
    // current holds one more entry than keys: the row after typing, then one row after each key.
    // Each step checks that row is current, that it is whole in view, and that the number of
    // selected rows has not changed.
    void eachMatchShowsWhole()
    {
        QFETCH(int, rows);
        QFETCH(int, every);
        QFETCH(int, offset);
        QFETCH(bool, fromTop);
        QFETCH(QString, keys);
        QFETCH(QList<int>, current);
        QStringList many;
        for (int i = 0; i < rows; ++i)
            many << QStringLiteral("/a.zip/%1%2").arg(i % every == offset ? "hit" : "row").arg(i);
        ShownForm s(many);
        QTableView* view = s.form.resultsView();
        QScrollBar* bar = view->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum()); // a new list shows its end
        if (fromTop)
            bar->setValue(0);
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        // Ctrl+F again, in the open bar, changes nothing.
        QTest::keyClick(s.form.findPanel().field(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(s.form.findPanel().isVisible());
        // type() clears the field first, so the Ctrl+F sent to the field cannot have added text to
        // the query.
        s.type(QStringLiteral("hit"));
        const int matches = int(s.selectedRows().size());
        QVERIFY(matches > 0);
        // Step 0 checks the state right after typing; step n first presses the nth key, Enter or
        // Shift+Enter.
        for (int step = 0; step <= keys.size(); ++step) {
            if (step > 0)
                QTest::keyClick(s.form.findPanel().field(), Qt::Key_Return,
                                keys.at(step - 1) == QLatin1Char('p') ? Qt::ShiftModifier : Qt::NoModifier);
            const int row = current.at(step);
            QCOMPARE(view->currentIndex().row(), row);
            // On failure the message gives the row, its cell's y and the last uncovered viewport
            // y, so it shows how far the row missed.
            QVERIFY2(wholeInView(s.form, row), qPrintable(QStringLiteral("row %1 at %2, rows in view to %3")
                                                              .arg(row)
                                                              .arg(view->visualRect(s.form.results().index(row)).y())
                                                              .arg(uncoveredRows(s.form).bottom())));
            QCOMPARE(int(s.selectedRows().size()), matches);
        }
    }

    // Among the selected matches the current one is framed, while the find
    // field has the keyboard: Enter visibly moves on even when every match
    // is in view already.
    void theCurrentMatchIsFramed()
    {
        QStringList rows;
        for (int i = 0; i < 8; ++i)
            rows << QStringLiteral("/a.zip/%1").arg(i % 2 ? "hit" : "row");
        ShownForm s(rows);
        QTableView* view = s.form.resultsView();
        s.form.findPanel().activate();
        s.type(QStringLiteral("hit"));
        QCOMPARE(s.selectedRows(), (QList<int>{1, 3, 5, 7}));
        QVERIFY(s.form.findPanel().field()->hasFocus());
        // The right end of each row's cell, where no text is.
        const auto edges = [&] {
            const QImage shown = view->viewport()->grab().toImage();
            QList<QColor> colours;
            for (int row : {1, 3, 5}) {
                const QRect cell = view->visualRect(s.form.results().index(row));
                // The pixel one inside the cell's right edge, at the row's middle height.
                colours << shown.pixelColor(cell.right() - 1, cell.center().y());
            }
            return colours;
        };
        for (int row : {1, 3, 5})
            QVERIFY(wholeInView(s.form, row));
        QList<QColor> at = edges();
        // Row 1 is current after typing, so it must differ from row 3, while rows 3 and 5, both
        // plain matches, must look alike.
        QVERIFY(at[0] != at[1]);
        QCOMPARE(at[1], at[2]);
        QTest::keyClick(s.form.findPanel().field(), Qt::Key_Return);
        QCOMPARE(view->currentIndex().row(), 3);
        at = edges();
        // After Enter, row 3 is current: it now differs from row 1, and rows 1 and 5 look alike.
        QVERIFY(at[1] != at[0]);
        QCOMPARE(at[0], at[2]);
        // With the bar closed the list's own way of showing focus is left.
        QTest::keyClick(s.form.findPanel().field(), Qt::Key_Escape);
        QVERIFY(view->hasFocus());
    }

    // A query that finds nothing turns the field red; one that finds rows,
    // or none at all, leaves it as any field.
    void noMatchShowsInTheField()
    {
        ShownForm s(Rows);
        s.form.findPanel().activate();
        QLineEdit* field = s.form.findPanel().field();
        // The expected plain colours come from the find panel's palette, not the field's, so a red
        // palette left on the field cannot count as plain.
        const QPalette plain = s.form.findPanel().palette();
        const auto isRed = [&] {
            const QColor base = field->palette().color(QPalette::Base);
            const QColor text = field->palette().color(QPalette::Text);
            // Red means the base's red exceeds its green and blue by more than 30 each, and the
            // text's red exceeds its green by more than 60.
            return base.red() > base.green() + 30 && base.red() > base.blue() + 30 && text.red() > text.green() + 60;
        };
        const auto isPlain = [&] {
            return field->palette().color(QPalette::Base) == plain.color(QPalette::Base) &&
                   field->palette().color(QPalette::Text) == plain.color(QPalette::Text);
        };
        QVERIFY(isPlain());
        QVERIFY(!isRed());
        // An invalid expression ("re:(", "re:x(") turns the field red like a query with no match,
        // while an empty query leaves it plain.
        const QList<QPair<QString, bool>> steps{{"readme", false}, {"readmex", true}, {"readm", false},
                                                {"re:(", true},    {"re:x(", true},   {"", false},
                                                {"nowhere", true}, {"zip", false}};
        for (const auto& step : steps) {
            s.type(step.first);
            QVERIFY2(step.second ? isRed() : isPlain(), qPrintable(step.first));
        }
        // Edited away keystroke by keystroke, too.
        s.type(QStringLiteral("mainx"));
        QVERIFY(isRed());
        // "mainx" matches nothing; one Backspace leaves "main", which matches row 2, so the field
        // must be plain again.
        QTest::keyClick(field, Qt::Key_Backspace);
        QVERIFY(isPlain());
    }

    // Closing the find bar leaves the rows where they were: the current
    // match stays in view, the list does not run on to its last row, and it
    // does not start to follow new rows.
    void closingTheBarKeepsTheRowsInPlace_data()
    {
        QTest::addColumn<int>("match"); // the one matching row
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("a match in the middle") << 20000 << false;
        QTest::newRow("the match on the last rows") << 49998 << true;
    }
    void closingTheBarKeepsTheRowsInPlace()
    {
        QFETCH(int, match);
        QFETCH(bool, atEnd);
        QStringList many;
        for (int i = 0; i < 50000; ++i)
            many << QStringLiteral("/a.zip/%1%2").arg(i == match ? "hit" : "row").arg(i);
        ShownForm s(many);
        QTableView* view = s.form.resultsView();
        QScrollBar* bar = view->verticalScrollBar();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        s.type(QStringLiteral("hit"));
        QCOMPARE(view->currentIndex().row(), match);
        QVERIFY(wholeInView(s.form, match));
        // Records the top row in view while the bar is still open, to compare after it closes.
        const int top = view->rowAt(0);
        QTest::keyClick(s.form.findPanel().field(), Qt::Key_Escape);
        // Lets queued events run, so any layout or scrolling set off by closing the bar has
        // happened before the checks.
        QCoreApplication::processEvents();
        QVERIFY(!s.form.findPanel().isVisible());
        QVERIFY(wholeInView(s.form, match));
        if (atEnd) {
            QCOMPARE(bar->value(), bar->maximum());
        } else {
            QCOMPARE(view->rowAt(0), top);
            QVERIFY(bar->value() < bar->maximum());
            // 100 rows are appended below. The top row must not change, so closing the bar must
            // not have left the list following new rows.
            for (int i = 0; i < 100; ++i)
                s.form.results().append(QStringLiteral("/b.zip/new%1").arg(i));
            s.form.results().flushPendingRows();
            QCoreApplication::processEvents();
            QCOMPARE(view->rowAt(0), top);
        }
    }

    void theSelectionWorksAsAnyOther_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Space ticks") << int(Qt::Key_Space);
        QTest::newRow("Delete removes") << int(Qt::Key_Delete);
    }
    // "src.zip" finds rows 2, 3 and 4; Esc closes the bar, and the key then goes to the list with
    // that selection. textAt and checkedAt are called with positions counted from 1, paired with
    // Rows.at(i - 1).
    void theSelectionWorksAsAnyOther()
    {
        QFETCH(int, key);
        ShownForm s(Rows);
        s.form.findPanel().activate();
        s.type(QStringLiteral("src.zip"));
        QTest::keyClick(s.form.findPanel().field(), Qt::Key_Escape);
        QTest::keyClick(s.form.resultsView(), Qt::Key(key));
        if (key == Qt::Key_Delete) {
            // Seven rows minus the three found leaves four, none from src.zip.
            QCOMPARE(s.form.results().count(), 4);
            for (int i = 1; i <= 4; ++i)
                QVERIFY(!s.form.results().textAt(i).contains(QStringLiteral("src.zip")));
        } else {
            for (int i = 1; i <= Rows.size(); ++i)
                QCOMPARE(s.form.results().checkedAt(i), Rows.at(i - 1).contains(QStringLiteral("src.zip")));
        }
    }

    // What the user does with the rows found: typing on, Esc, the commands
    // that act on the selected rows, undo and the mouse.
    void whatFollowsAFind_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("left"); // of Rows
        QTest::addColumn<QString>("clipboard");
        const QList<int> all{0, 1, 2, 3, 4, 5, 6};
        // "readme" plus ".md" becomes "readme.md", which matches only row 3's "Readme.MD"; row 4
        // is "readme-old.md".
        QTest::newRow("typing on narrows") << "readme" << QStringList{"type .md"} << QList<int>{3} << all << "";
        QTest::newRow("Backspace widens again")
            << "readme" << QStringList{"type .md", "backspace 3"} << QList<int>{0, 3, 4} << all << "";
        QTest::newRow("typing on to no match") << "readme" << QStringList{"type xyz"} << QList<int>{} << all << "";
        QTest::newRow("Esc keeps the rows found")
            << "src.zip" << QStringList{"esc"} << QList<int>{2, 3, 4} << all << "";
        QTest::newRow("Delete removes exactly them")
            << "src.zip" << QStringList{"esc", "delete"} << QList<int>{} << QList<int>{0, 1, 5, 6} << "";
        QTest::newRow("undo brings them back selected")
            << "src.zip" << QStringList{"esc", "delete", "undo"} << QList<int>{2, 3, 4} << all << "";
        // "docs.zip" matches rows 0 and 1 in any case. The clipboard gets each selected row
        // followed by "\r\n", in row order.
        QTest::newRow("Copy Selected Rows copies exactly them")
            << "docs.zip" << QStringList{"copy"} << QList<int>{0, 1} << all
            << "/x/Docs.zip/README.txt\r\n/x/docs.zip/guide/intro.md\r\n";
        // As after any other selection of one step: Shift+click selects from
        // the anchor (the current match) to the row, in place of the rest.
        QTest::newRow("Shift+click selects from the current match")
            << "readme" << QStringList{"esc", "shift-click 1"} << QList<int>{0, 1} << all << "";
        // After the Ctrl+click on row 6, Shift+click on row 5 adds rows 5 and 6 and keeps 0, 3 and
        // 4.
        QTest::newRow("Shift+click after a Ctrl+click adds to them")
            << "readme" << QStringList{"esc", "ctrl-click 6", "shift-click 5"} << QList<int>{0, 3, 4, 5, 6} << all
            << "";
        QTest::newRow("a click replaces them")
            << "src.zip" << QStringList{"esc", "click 6"} << QList<int>{6} << all << "";
        // Ctrl+click takes row 3 out of 2, 3 and 4, so Delete removes only rows 2 and 4.
        QTest::newRow("Ctrl+click drops one, Delete the rest")
            << "src.zip" << QStringList{"esc", "ctrl-click 3", "delete"} << QList<int>{} << QList<int>{0, 1, 3, 5, 6}
            << "";
    }
    // Runs the query and then the steps, and finally checks the selection, the rows left, the fake
    // clipboard, and whether Remove Rows is enabled.
    void whatFollowsAFind()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, left);
        QFETCH(QString, clipboard);
        ShownForm s(Rows);
        QTableView* view = s.form.resultsView();
        s.form.findPanel().activate();
        s.type(query);
        for (const QString& step : steps) {
            // section(' ', 1) keeps everything after the first space, so "type .md" gives ".md"; a
            // verb on its own gives an empty rest.
            const QString verb = step.section(QLatin1Char(' '), 0, 0);
            const QString rest = step.section(QLatin1Char(' '), 1);
            // Computed only when called, so rest is read as a row number only for the click verbs;
            // the point is the centre of that row's cell.
            const auto at = [&] { return view->visualRect(s.form.results().index(rest.toInt())).center(); };
            if (verb == QLatin1String("type")) {
                // Unlike ShownForm::type, this does not clear the field, so the text goes onto the
                // end of the query.
                QTest::keyClicks(s.form.findPanel().field(), rest);
            } else if (verb == QLatin1String("backspace")) {
                for (int i = 0; i < rest.toInt(); ++i)
                    QTest::keyClick(s.form.findPanel().field(), Qt::Key_Backspace);
            } else if (verb == QLatin1String("esc")) {
                QTest::keyClick(s.form.findPanel().field(), Qt::Key_Escape);
                QVERIFY(!s.form.findPanel().isVisible());
            } else if (verb == QLatin1String("delete")) {
                QTest::keyClick(view, Qt::Key_Delete);
            } else if (verb == QLatin1String("undo")) {
                // Both actions are looked up by object name; the copy action writes to the fake
                // platform's clipboard.
                s.form.findChild<QAction*>(QStringLiteral("undoAction"))->trigger();
            } else if (verb == QLatin1String("copy")) {
                s.form.findChild<QAction*>(QStringLiteral("copySelectedRowsAction"))->trigger();
            } else if (verb == QLatin1String("click")) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at());
            } else if (verb == QLatin1String("shift-click")) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, at());
            } else if (verb == QLatin1String("ctrl-click")) {
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at());
            } else {
                // An unknown verb fails the test, so a mistyped step cannot pass without doing
                // anything.
                QFAIL(qPrintable(step));
            }
        }
        QCOMPARE(s.selectedRows(), selected);
        QStringList expected;
        for (int i : left)
            expected << Rows.at(i);
        QCOMPARE(rowsOf(s.form.results()), expected);
        QCOMPARE(s.fake.clipboard.text, clipboard);
        // The commands on selected rows are offered while there are any.
        QCOMPARE(s.form.findChild<QAction*>(QStringLiteral("removeRowsAction"))->isEnabled(), !selected.isEmpty());
    }

    // The find bar changes the selection with the view's updates held off;
    // what the window shows afterwards must be the new selection, painted
    // anew, not what was on screen before.
    void theScreenShowsTheNewSelection_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("matches in place of a selected row") << "zip/re" << QList<int>{0, 3};
        QTest::newRow("an invalid expression leaves none") << "re:(" << QList<int>{};
    }
    void theScreenShowsTheNewSelection()
    {
        QFETCH(QString, query);
        QFETCH(QList<int>, rows);
        ShownForm s(Rows);
        QTableView* view = s.form.resultsView();
        view->selectRow(2);
        s.form.findPanel().activate();
        // The rows' part of the list, clear of the find bar over its bottom.
        QWidget* viewport = view->viewport();
        // The height runs to the last row's inclusive bottom plus one; for example, if the last
        // row ends at y 209, the area is 210 pixels high.
        const QRect rowsArea(0, 0, viewport->width(),
                             view->visualRect(s.form.results().index(int(Rows.size()) - 1)).bottom() + 1);
        const QPoint at = viewport->mapTo(&s.form, QPoint(0, 0));
        // With the bar clear of this area, the grabs contain only rows and not the bar.
        QVERIFY(!s.form.findPanel().geometry().intersects(rowsArea.translated(at)));
        const auto onScreen = [&] {
            return s.form.screen()
                ->grabWindow(s.form.winId(), at.x(), at.y(), rowsArea.width(), rowsArea.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const auto painted = [&] { return viewport->grab(rowsArea).toImage().convertToFormat(QImage::Format_RGB32); };
        const auto rowColour = [&](const QImage& image, int row) {
            const QRect cell = view->visualRect(s.form.results().index(row));
            return image.pixelColor(cell.right() - 2, cell.center().y());
        };
        // QTRY_COMPARE keeps retrying until the screen shows what a fresh paint of the viewport
        // gives.
        QTRY_COMPARE(onScreen(), painted());
        const QColor selected = rowColour(onScreen(), 2);
        const QColor plain = rowColour(onScreen(), 1);
        QVERIFY(selected != plain);
        s.type(query);
        QCOMPARE(s.selectedRows(), rows);
        QTRY_COMPARE(onScreen(), painted());
        const QImage shown = onScreen();
        for (int r = 0; r < Rows.size(); ++r)
            QCOMPARE(rowColour(shown, r), rows.contains(r) ? selected : plain);
        // Updates must be back on after the find, or later changes would not be drawn.
        QVERIFY(view->updatesEnabled());
    }

    // No window here: findRows and rowRanges are called on a ResultsStore directly. Rows fall in
    // blocks of 100, "even" for 0–99, 200–299 and so on, so "/EVEN/" finds 500 rows in five runs.
    void selectionIsRanges()
    {
        QStringList many;
        for (int i = 0; i < 1000; ++i)
            many << QStringLiteral("/a.zip/%1/f%2").arg(i / 100 % 2 == 0 ? "even" : "odd").arg(i);
        ResultsStore store;
        for (const QString& r : many)
            store.append(r);
        store.flushPendingRows();
        const RowMatches found = findRows(store, QStringLiteral("/EVEN/"));
        QCOMPARE(found.rows.size(), size_t(500));
        const QItemSelection ranges = rowRanges(store, found.rows);
        // Consecutive rows are merged, so 500 rows become five ranges, from 0–99 up to 800–899.
        QCOMPARE(ranges.size(), 5); // one range per run of 100 rows
        QCOMPARE(ranges.first().top(), 0);
        QCOMPARE(ranges.first().bottom(), 99);
        QCOMPARE(ranges.last().top(), 800);
        QCOMPARE(ranges.last().bottom(), 899);
    }

    // Selecting the rows that are the selection already changes nothing;
    // a selection that differs in any way is replaced.
    void selectingTheSameRowsAgain_data()
    {
        QTest::addColumn<QString>("change"); // made to the selection before selecting again
        QTest::addColumn<bool>("notices");
        QTest::newRow("unchanged") << "" << false;
        QTest::newRow("a row deselected") << "deselect" << true;
        QTest::newRow("a row added") << "add" << true;
        QTest::newRow("cleared") << "clear" << true;
    }
    // Selects rows 1, 2, 3, 10, 20, 21 and 49, optionally changes the selection, and selects the
    // same rows again. selectionChanged must fire only if the selection differed, and either way
    // the selection must end up exactly the given rows.
    void selectingTheSameRowsAgain()
    {
        QFETCH(QString, change);
        QFETCH(bool, notices);
        ResultsStore store;
        for (int i = 0; i < 50; ++i)
            store.append(QStringLiteral("/a.zip/f%1").arg(i));
        store.flushPendingRows();
        QItemSelectionModel selection(&store);
        const std::vector<int> rows{1, 2, 3, 10, 20, 21, 49};
        selectRows(selection, rows);
        QVERIFY(selectionIsRows(selection, rows));
        if (change == QLatin1String("deselect"))
            selection.select(store.index(21), QItemSelectionModel::Deselect);
        else if (change == QLatin1String("add"))
            selection.select(store.index(30), QItemSelectionModel::Select);
        else if (change == QLatin1String("clear"))
            selection.clearSelection();
        // After any change the selection no longer equals the rows; unchanged, it still does.
        QCOMPARE(selectionIsRows(selection, rows), change.isEmpty());
        // The spy starts after the change, so it sees only the second selectRows.
        QSignalSpy changed(&selection, &QItemSelectionModel::selectionChanged);
        selectRows(selection, rows);
        QCOMPARE(!changed.isEmpty(), notices);
        QVERIFY(selectionIsRows(selection, rows));
        QList<int> selected;
        for (const QModelIndex& i : selection.selectedRows())
            selected << i.row();
        // Sorted before comparing, so the order in which selectedRows() reports the rows does not
        // matter.
        std::sort(selected.begin(), selected.end());
        QCOMPARE(selected, (QList<int>{1, 2, 3, 10, 20, 21, 49}));
    }
};

// QTEST_MAIN supplies main(), which creates the application and runs each private slot; the moc
// include is needed because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestWindowFind)
#include "tst_window_find.moc"
