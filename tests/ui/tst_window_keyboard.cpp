// The window's pointer over the buttons, its tab order, its keyboard
// commands (Enter on a button, Delete and Ctrl+A in the lists, Escape to stop
// a listing run) and what its tooltips tell.
#include "core/listing/listing_run.h"
#include "fake_platform.h"
#include "ui/main_window.h"
#include "window_support.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

using namespace corvane;

namespace {

// Builds a FakePlatform and a MainWindow on it, then shows the window active; fake is declared
// before form, so it exists when form takes fake.platform(), and form is destroyed first.
class ShownForm {
public:
    ShownForm() : form(fake.platform()) { showActive(form); }
    FakePlatform fake;
    MainWindow form;
};

} // namespace

class TestWindowKeyboard : public QObject {
    Q_OBJECT
private slots:
    // Nine buttons, each in two rows: from DefaultPointer, hovering gives CustomPointer; from
    // BusyPointer, hovering leaves it busy.
    void handPointerOverEachButton_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        for (int b = 1; b <= 9; ++b) {
            QTest::addRow("button %d", b) << b << int(MainWindow::DefaultPointer) << int(MainWindow::CustomPointer);
            QTest::addRow("button %d, busy", b) << b << int(MainWindow::BusyPointer) << int(MainWindow::BusyPointer);
        }
    }
    // A 16×16 red picture is saved as the custom pointer, so the cursor the button shows can be
    // checked by one of its pixels.
    void handPointerOverEachButton()
    {
        QFETCH(int, button);
        QFETCH(int, before);
        QFETCH(int, after);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("hand.png"));
        QPixmap hand(16, 16);
        hand.fill(Qt::red);
        QVERIFY(hand.save(picture));
        ShownForm s;
        s.form.setCustomPointerPicture(picture);
        s.form.setPointer(before);
        QPushButton* b = s.form.button(button);
        // Moves on the window first, then over the button as a person would.
        QTest::mouseMove(&s.form, QPoint(2, 2));
        QTest::mouseMove(b, b->rect().center());
        // A second move inside the button, offset (3,1) from its centre, delivers a move event
        // while the pointer is already over it, not only the first entry.
        QTest::mouseMove(b, b->rect().center() + QPoint(3, 1));
        QCOMPARE(s.form.pointer(), after);
        if (after == int(MainWindow::CustomPointer)) {
            // The custom pointer is set on the button itself as a bitmap cursor; pixel (4,4) lies
            // inside the 16×16 picture, so it must read red.
            QCOMPARE(b->cursor().shape(), Qt::BitmapCursor);
            QCOMPARE(b->cursor().pixmap().toImage().pixelColor(4, 4), QColor(Qt::red));
        } else {
            QCOMPARE(b->cursor().shape(), Qt::WaitCursor);
        }
        // Back over the window, the pointer resets (unless busy).
        QTest::mouseMove(&s.form, QPoint(2, 2));
        // After leaving the button, an idle window goes back to DefaultPointer while a busy one
        // keeps BusyPointer.
        QCOMPARE(s.form.pointer(), before == int(MainWindow::BusyPointer) ? int(MainWindow::BusyPointer)
                                                                          : int(MainWindow::DefaultPointer));
    }

    // Each row puts focus on `from`, presses Tab once (Shift+Tab when backwards) and expects focus
    // on `to`, found by object name through control().
    void tabLeavesTheLists_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<QString>("to");
        QTest::newRow("results, Tab") << "resultsList" << false << "saveButton";
        QTest::newRow("results, Shift+Tab") << "resultsList" << true << "archiveList";
        QTest::newRow("archives, Tab") << "archiveList" << false << "resultsList";
        QTest::newRow("save, Tab") << "saveButton" << false << "progressBar";
        QTest::newRow("progress bar, Tab") << "progressBar" << false << "copyButton";
    }
    void tabLeavesTheLists()
    {
        QFETCH(QString, from);
        QFETCH(bool, backwards);
        QFETCH(QString, to);
        ShownForm s;
        // Both lists get 200 rows and a current row at 5, so there are rows to step through, yet
        // one Tab must still leave the list.
        for (int i = 0; i < 200; ++i) {
            s.form.results().append(QStringLiteral("/a.zip/r%1").arg(i));
            s.form.archiveList().append(QStringLiteral("/a%1.zip").arg(i));
        }
        // Appended results reach the view only through flushPendingRows, so it comes before row 5
        // of results is made current.
        s.form.results().flushPendingRows();
        s.form.resultsView()->setCurrentIndex(s.form.results().index(5));
        s.form.archiveListView()->setCurrentIndex(s.form.archiveList().index(5));
        QWidget* start = s.form.control(from);
        // Focus is set with TabFocusReason, as the keyboard would give it; QTRY_VERIFY waits
        // because focus arrives through events.
        start->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(start->hasFocus());
        QTest::keyClick(start, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), s.form.control(to));
    }

    // The progress bar must draw its focus, so its image grabbed with focus differs from the one
    // grabbed without.
    void progressBarShowsFocus()
    {
        ShownForm s;
        QWidget* bar = s.form.control(QStringLiteral("progressBar"));
        // Focus goes to button 1 first, so the first grab surely shows the bar unfocused.
        s.form.button(1)->setFocus();
        QTRY_VERIFY(!bar->hasFocus());
        const QImage without = bar->grab().toImage();
        bar->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(bar->hasFocus());
        const QImage with = bar->grab().toImage();
        QVERIFY(with != without);
    }

    // Return, Enter and Space each must press the focused button.
    void enterPressesTheFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void enterPressesTheFocusedButton()
    {
        QFETCH(int, key);
        ShownForm s;
        s.form.archiveList().append(QStringLiteral("/a.zip"));
        QPushButton* clear = s.form.button(5); // Clear List (archives)
        clear->setFocus();
        QTRY_VERIFY(clear->hasFocus());
        QTest::keyClick(clear, Qt::Key(key));
        // Clear List had one entry to remove, so a count of 0 shows the key pressed the button.
        QCOMPARE(s.form.archiveList().count(), 0);
    }

    // Each list gets rows a–d; a select of {-1} stands for Ctrl+A, and with BusyPointer set Delete
    // must leave all four rows.
    void deleteAndSelectAll_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QList<int>>("select"); // rows selected, 0-based; -1: Ctrl+A
        QTest::addColumn<int>("pointer");
        QTest::addColumn<QStringList>("after");
        const QStringList all{"a", "b", "c", "d"};
        for (const char* list : {"archiveList", "resultsList"}) {
            const QByteArray l(list);
            QTest::newRow(l + ", one row")
                << list << QList<int>{1} << int(MainWindow::DefaultPointer) << QStringList{"a", "c", "d"};
            QTest::newRow(l + ", Ctrl+A") << list << QList<int>{-1} << int(MainWindow::DefaultPointer) << QStringList();
            QTest::newRow(l + ", busy") << list << QList<int>{1} << int(MainWindow::BusyPointer) << all;
            QTest::newRow(l + ", busy, Ctrl+A") << list << QList<int>{-1} << int(MainWindow::BusyPointer) << all;
        }
        // Rows 0, 2 and 3 (a, c, d) are removed together, leaving only b.
        QTest::newRow("resultsList, several")
            << "resultsList" << QList<int>{0, 2, 3} << int(MainWindow::DefaultPointer) << QStringList{"b"};
    }
    void deleteAndSelectAll()
    {
        QFETCH(QString, list);
        QFETCH(QList<int>, select);
        QFETCH(int, pointer);
        QFETCH(QStringList, after);
        ShownForm s;
        // The flag picks which model gets the rows and how the rows left are read back.
        const bool archives = list == QLatin1String("archiveList");
        for (const char* r : {"a", "b", "c", "d"}) {
            if (archives)
                s.form.archiveList().append(QString::fromLatin1(r));
            else
                s.form.results().append(QString::fromLatin1(r));
        }
        // Called in both cases; for the archive list the results model simply has nothing pending.
        s.form.results().flushPendingRows();
        auto* view = qobject_cast<QAbstractItemView*>(s.form.control(list));
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        // Ctrl+A must select all four rows; selecting happens before the pointer is set, so in
        // busy rows only Delete meets the busy state.
        if (select == QList<int>{-1}) {
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
            QCOMPARE(view->selectionModel()->selectedRows().size(), 4);
        } else {
            for (int row : select)
                view->selectionModel()->select(view->model()->index(row, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Set after selecting, so busy rows check that Delete, not selection, is refused.
        s.form.setPointer(pointer);
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(archives ? archiveEntries(s.form) : rowsOf(s.form.results()), after);
    }

    // A double-click removes the row clicked on; the row that becomes the
    // current one is selected as well (as it is drawn), so Delete removes it
    // next. The archive list (one entry selected at a time) moves on to the
    // entry below, the results list to the row above, as Delete does.
    void doubleClickLeavesTheCurrentRowSelected_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("clicked"); // 0-based
        QTest::addColumn<QStringList>("afterClick");
        QTest::addColumn<int>("selected"); // the row selected then, 0-based
        QTest::addColumn<QStringList>("afterDelete");
        QTest::newRow("archiveList, a middle row")
            << "archiveList" << 1 << QStringList{"a", "c", "d"} << 1 << QStringList{"a", "d"};
        QTest::newRow("resultsList, a middle row")
            << "resultsList" << 1 << QStringList{"a", "c", "d"} << 0 << QStringList{"c", "d"};
        // First and last rows end alike for both lists: clicking row 0 leaves b current at row 0,
        // and Delete then leaves c, d; clicking row 3 leaves c current at row 2, and Delete then
        // leaves a, b.
        for (const char* list : {"archiveList", "resultsList"}) {
            const QByteArray l(list);
            QTest::newRow(l + ", the first row")
                << list << 0 << QStringList{"b", "c", "d"} << 0 << QStringList{"c", "d"};
            QTest::newRow(l + ", the last row")
                << list << 3 << QStringList{"a", "b", "c"} << 2 << QStringList{"a", "b"};
        }
    }
    void doubleClickLeavesTheCurrentRowSelected()
    {
        QFETCH(QString, list);
        QFETCH(int, clicked);
        QFETCH(QStringList, afterClick);
        QFETCH(int, selected);
        QFETCH(QStringList, afterDelete);
        ShownForm s;
        const bool archives = list == QLatin1String("archiveList");
        for (const char* r : {"a", "b", "c", "d"}) {
            if (archives)
                s.form.archiveList().append(QString::fromLatin1(r));
            else
                s.form.results().append(QString::fromLatin1(r));
        }
        s.form.results().flushPendingRows();
        auto* view = qobject_cast<QAbstractItemView*>(s.form.control(list));
        // The centre of the clicked row's rectangle, in viewport coordinates, where the mouse
        // events below are sent.
        const QPoint at = view->visualRect(view->model()->index(clicked, 0)).center();
        // A double-click as the window gets it: a click, then the second
        // press as a double-click, then its release.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(archives ? archiveEntries(s.form) : rowsOf(s.form.results()), afterClick);
        QItemSelectionModel* selection = view->selectionModel();
        // The row now current must be the one selected, and the only selected row.
        QCOMPARE(selection->currentIndex().row(), selected);
        QVERIFY(selection->isRowSelected(selected, QModelIndex()));
        QCOMPARE(selection->selectedRows().size(), 1);
        // selectedArchivePosition and selectedResultPosition count from 1, hence selected + 1.
        QCOMPARE(archives ? s.form.selectedArchivePosition() : s.form.selectedResultPosition(), selected + 1);
        // The view takes focus so the Delete key reaches it after the mouse events.
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(archives ? archiveEntries(s.form) : rowsOf(s.form.results()), afterDelete);
    }

    // Two rows: Escape on the window stops the run; Escape in an open find bar only closes the
    // bar, and the run goes on.
    void escapeStopsARun_data()
    {
        QTest::addColumn<bool>("findBarOpen");
        QTest::newRow("Escape stops the run") << false;
        QTest::newRow("Escape closes the find bar first") << true;
    }
    void escapeStopsARun()
    {
        QFETCH(bool, findBarOpen);
        QTemporaryDir temp;
        // TEMP points at a temporary folder so the run's folder is made there and can be checked
        // gone at the end; the old value is put back afterwards.
        const QByteArray oldTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp.path()));
        {
            ShownForm s;
            s.fake.resources.holdArchiverStandIns();
            // A zero poll interval lets the fake archivers' polls come without waiting.
            s.form.listingRun().setPollInterval(0);
            s.form.listingRun().setJobs(1); // counts the archivers started before the stop
            for (const char* a : {"one.zip", "two.zip", "three.zip"}) {
                writeTestFile(temp.filePath(QString::fromLatin1(a)));
                s.form.archiveList().append(temp.filePath(QString::fromLatin1(a)));
            }
            auto& launcher = s.fake.processes;
            // The first archive lists at once; the others take six polls.
            launcher.onStart = [&launcher](const QString&, const QStringList& arguments) {
                // Each start writes <archive name>.txt into the archiver's scratch folder; the
                // first start finishes after one poll, each later one after six.
                writeTestFile(scratchOf(launcher, arguments) + QLatin1Char('/') +
                              QFileInfo(arguments.last()).fileName() + QStringLiteral(".txt"));
                launcher.pollsUntilFinished = launcher.starts == 1 ? 1 : 6;
            };
            // Counts the Escapes sent, so only one is sent.
            int escapes = 0;
            launcher.onPoll = [&](int poll) {
                // Acts only during the second archiver (two.zip), at its third of six polls, so
                // the key arrives mid-archive; escapes++ lets it happen once.
                if (launcher.starts != 2 || poll != 3 || escapes++ > 0)
                    return;
                QVERIFY(s.form.listingBusy());
                if (findBarOpen) {
                    // The find bar is opened and Escape is sent to its field; the bar must close,
                    // which is the only effect the checks below allow.
                    s.form.findPanel().activate();
                    QVERIFY(s.form.findPanel().isVisible());
                    QTest::keyClick(s.form.findPanel().field(), Qt::Key_Escape);
                    QVERIFY(!s.form.findPanel().isVisible());
                } else {
                    QTest::keyClick(&s.form, Qt::Key_Escape);
                }
            };
            // Button 2 starts the listing; the loop waits only if the run is still busy, and the
            // 20-second timer ends the wait so a hang fails the checks instead of blocking.
            s.form.button(2)->click();
            if (s.form.listingBusy()) {
                QEventLoop loop;
                QObject::connect(&s.form.listingRun(), &ListingRun::finished, &loop, &QEventLoop::quit);
                QTimer::singleShot(20000, &loop, &QEventLoop::quit); // a hang is the fault
                loop.exec();
            }
            QVERIFY(!s.form.listingBusy());
            if (findBarOpen) {
                // With only the find bar closed, all three archivers start and each archive gives
                // one row.
                QCOMPARE(launcher.starts, 3);
                QCOMPARE(s.form.results().count(), 3);
            } else {
                // Nothing after the stopped archive starts; the rows of the
                // archive listed before stay.
                QCOMPARE(launcher.starts, 2);
                // textAt counts from 1, so the first row is textAt(1) and the loop runs to
                // count().
                QVERIFY(s.form.results().count() >= 1);
                QVERIFY(s.form.results().textAt(1).startsWith(temp.filePath(QStringLiteral("one.zip/"))));
                for (int i = 1; i <= s.form.results().count(); ++i)
                    QVERIFY(!s.form.results().textAt(i).contains(QStringLiteral("three.zip")));
            }
            // Stopped or not, the run ends with exactly one message, "Done.".
            QCOMPARE(s.fake.messageBox.shown.size(), size_t(1));
            QCOMPARE(s.fake.messageBox.shown.front().text, QStringLiteral("Done."));
            // At the end of the run, busy or stopped, the pointer is back to DefaultPointer.
            QCOMPARE(s.form.pointer(), int(MainWindow::DefaultPointer));
        }
        // The run folder is gone; the archives stay.
        QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"one.zip", "three.zip", "two.zip"}));
        qputenv("TEMP", oldTemp);
    }

    // Checks the tooltips of the Start and Copy buttons and the results list, and the find field's
    // hint and its width.
    void tooltipsTell()
    {
        ShownForm s;
        QVERIFY(s.form.button(2)->toolTip().contains(QStringLiteral("Esc stops a listing run")));
        QCOMPARE(s.form.button(2)->text(), QStringLiteral("Start Listing Contents"));
        // Button 3's tooltip must mention ticking, Space and Ctrl+F.
        const QString copy = s.form.button(3)->toolTip();
        QVERIFY(copy.contains(QStringLiteral("ticked")));
        QVERIFY(copy.contains(QStringLiteral("Space")));
        const QString results = s.form.resultsView()->toolTip();
        QVERIFY(results.startsWith(QStringLiteral("Move | line to right and out of window to reveal full names.")));
        // The results list's tooltip is that line alone; Ctrl+F is told by
        // the Copy button, and what to do with the rows found by the empty
        // find field itself, whole within it.
        QCOMPARE(results, QStringLiteral("Move | line to right and out of window to reveal full names."));
        QVERIFY(copy.contains(QStringLiteral("Ctrl+F")));
        s.form.findPanel().activate();
        QLineEdit* field = s.form.findPanel().field();
        QCOMPARE(field->text(), QString());
        const QString hint = field->placeholderText();
        QVERIFY(hint.contains(QStringLiteral("Space ticks")));
        QVERIFY(hint.contains(QStringLiteral("Delete removes")));
        // The hint's width in pixels must be under the field's width less 8, so it shows whole; on
        // failure the message gives both widths.
        QVERIFY2(field->fontMetrics().horizontalAdvance(hint) < field->width() - 8,
                 qPrintable(QStringLiteral("%1 px of text in a field of %2 px")
                                .arg(field->fontMetrics().horizontalAdvance(hint))
                                .arg(field->width())));
    }

    // The progress bar's tooltip is read as each archiver starts: at the first, "Archive 1 of 2:
    // one.zip, 0 rows so far"; the first archiver wrote a.txt and b.txt, so at the second it reads
    // "2 rows so far".
    void progressTooltipDuringARun()
    {
        QTemporaryDir temp;
        const QByteArray oldTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp.path()));
        {
            ShownForm s;
            s.fake.resources.holdArchiverStandIns();
            s.form.listingRun().setPollInterval(0);
            // With one job, archivers start one after another, so each tooltip read sees the rows
            // of the archives before it.
            s.form.listingRun().setJobs(1); // the tooltip as each archiver starts
            for (const char* a : {"one.zip", "two.zip"}) {
                writeTestFile(temp.filePath(QString::fromLatin1(a)));
                s.form.archiveList().append(temp.filePath(QString::fromLatin1(a)));
            }
            auto& launcher = s.fake.processes;
            QStringList tips;
            launcher.onStart = [&](const QString&, const QStringList& arguments) {
                tips << s.form.progressBar().toolTip();
                const QString scratch = scratchOf(launcher, arguments);
                writeTestFile(scratch + QStringLiteral("/a.txt"));
                writeTestFile(scratch + QStringLiteral("/b.txt"));
            };
            s.form.button(2)->click();
            if (s.form.listingBusy()) {
                QEventLoop loop;
                QObject::connect(&s.form.listingRun(), &ListingRun::finished, &loop, &QEventLoop::quit);
                QTimer::singleShot(20000, &loop, &QEventLoop::quit);
                loop.exec();
            }
            QCOMPARE(tips,
                     (QStringList{"Archive 1 of 2: one.zip, 0 rows so far", "Archive 2 of 2: two.zip, 2 rows so far"}));
            // Once the run is over the progress bar has no tooltip.
            QCOMPARE(s.form.progressBar().toolTip(), QString());
        }
        qputenv("TEMP", oldTemp);
    }

    // While the scroll bar is at its end, new rows keep it at the end; scrolled up, it stays where
    // it was; back at the end, it follows again.
    void resultsFollowNewRowsUntilScrolledUp()
    {
        ShownForm s;
        QScrollBar* bar = s.form.resultsView()->verticalScrollBar();
        // Each call appends n rows numbered on from the current count, flushes them into the view
        // and processes events so the scroll bar's range and value are updated.
        auto add = [&](int n) {
            const int base = s.form.results().count();
            for (int i = 0; i < n; ++i)
                s.form.results().append(QStringLiteral("/a.zip/r%1").arg(base + i));
            s.form.results().flushPendingRows();
            QCoreApplication::processEvents();
        };
        add(300);
        // 300 rows must be more than the view shows, so the bar has a range to check.
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        add(300);
        QCOMPARE(bar->value(), bar->maximum());
        // Half the maximum is away from the end, so the next 300 rows must leave the value as it
        // is while the maximum grows past it.
        bar->setValue(bar->maximum() / 2);
        const int kept = bar->value();
        add(300);
        QCOMPARE(bar->value(), kept);
        QVERIFY(bar->maximum() > kept);
        bar->setValue(bar->maximum()); // back at the end: following again
        add(300);
        QCOMPARE(bar->value(), bar->maximum());
    }
};

// QTEST_MAIN creates the application object and runs each private slot above, once for each row of
// its _data function.
QTEST_MAIN(TestWindowKeyboard)
#include "tst_window_keyboard.moc"
