// The lists' context menus: their entries, what each does (copying the
// selected rows with CR LF line ends, ticking, removing and bringing back,
// finding; removing an archive and copying its outcome's reason; the number
// of jobs), which entries are greyed out for want of something to act on,
// and the menu a right-click or the Menu key opens. "Open" is tested with
// the real archiver in tst_window_open.
#include "core/listing/listing_run.h"
#include "core/results/entry_details.h"
#include "fake_platform.h"
#include "test_support.h"
#include "ui/main_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <vector>

using namespace corvane;

namespace {

QStringList entryTexts(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

QAction* entry(QWidget* list, const QString& text)
{
    for (QAction* a : list->actions()) {
        if (!a->isSeparator() && a->text() == text)
            return a;
    }
    return nullptr;
}

void selectResults(MainWindow& form, const QList<int>& rows)
{
    QItemSelectionModel* selection = form.resultsView()->selectionModel();
    selection->clearSelection();
    for (int row : rows)
        selection->select(form.results().index(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Sends a context menu event and notes the entries of the menu it opens
// (all of them, or the enabled ones alone), closing it at once; the "Jobs"
// entry's submenu goes to jobs when asked.
QStringList menuOpenedBy(QWidget* target, QContextMenuEvent::Reason reason, const QPoint& pos, bool enabledOnly = false,
                         QMenu** jobs = nullptr)
{
    QStringList seen;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = true;
            for (QAction* a : menu->actions()) {
                if (!enabledOnly || (a->isEnabled() && !a->isSeparator()))
                    seen << (a->isSeparator() ? QStringLiteral("-") : a->text());
                if (jobs && a->text() == QLatin1String("Jobs"))
                    *jobs = a->menu();
            }
            menu->close();
        }
    });
    QContextMenuEvent event(reason, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    if (!opened)
        QApplication::processEvents(); // the timer, had nothing opened
    return seen;
}

const QStringList ResultsMenu{"Open",
                              "-",
                              "Copy Selected Rows",
                              "-",
                              "Tick",
                              "Untick",
                              "-",
                              "Remove",
                              "Undo",
                              "-",
                              "Open Containing Folder",
                              QStringLiteral("Find\u2026")};
const QStringList ArchivesMenu{"Remove",
                               "Copy Reason",
                               "Undo",
                               "-",
                               "Open Containing Folder",
                               "-",
                               "Read archive indexes only (faster)",
                               "Look inside archives within archives",
                               "Jobs"};

using TemporaryFolder = TemporaryTemp;

// The checked entry of the jobs menu ("" for none).
QString checkedJobs(QMenu* menu)
{
    for (QAction* a : menu->actions()) {
        if (a->isChecked())
            return a->text();
    }
    return QString();
}

// A state of the window for the greyed-out entries.
struct MenuState {
    const char* name;
    std::function<void(MainWindow&)> setUp;
    QStringList resultsEnabled;
    QStringList archivesEnabled;
};

} // namespace

class TestWindowContextMenu : public QObject {
    Q_OBJECT
private slots:
    void resultsMenuEntries()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        for (int i = 0; i < 5; ++i)
            form.results().append(QStringLiteral("/a.zip/r%1").arg(i));
        // A control character shows, and is copied, as "?".
        form.results().append(QStringLiteral("/a.zip/tab\there"));
        form.results().setCheckedAt(2, true);
        form.results().flushPendingRows();
        QCOMPARE(entryTexts(form.resultsView()->actions()), ResultsMenu);
        QCOMPARE(form.resultsView()->contextMenuPolicy(), Qt::ActionsContextMenu);

        selectResults(form, {5, 1, 3});
        entry(form.resultsView(), "Copy Selected Rows")->trigger();
        QCOMPARE(fp.clipboard.text, QStringLiteral("/a.zip/r1\r\n/a.zip/r3\r\n/a.zip/tab?here\r\n"));
        // Nothing selected: the clipboard is left as it was.
        selectResults(form, {});
        entry(form.resultsView(), "Copy Selected Rows")->trigger();
        QCOMPARE(fp.clipboard.text, QStringLiteral("/a.zip/r1\r\n/a.zip/r3\r\n/a.zip/tab?here\r\n"));

        selectResults(form, {0, 1, 2});
        entry(form.resultsView(), "Tick")->trigger();
        QList<bool> checks;
        for (int i = 1; i <= 6; ++i)
            checks << form.results().checkedAt(i);
        QCOMPARE(checks, (QList<bool>{true, true, true, false, false, false}));
        selectResults(form, {1, 3});
        entry(form.resultsView(), "Untick")->trigger();
        checks.clear();
        for (int i = 1; i <= 6; ++i)
            checks << form.results().checkedAt(i);
        QCOMPARE(checks, (QList<bool>{true, false, true, false, false, false}));

        const QStringList before = rowsOf(form.results());
        selectResults(form, {0, 4});
        entry(form.resultsView(), "Remove")->trigger();
        QCOMPARE(rowsOf(form.results()),
                 (QStringList{"/a.zip/r1", "/a.zip/r2", "/a.zip/r3", QStringLiteral("/a.zip/tab\there")}));
        entry(form.resultsView(), "Undo")->trigger();
        QCOMPARE(rowsOf(form.results()), before);
        QVERIFY(form.results().checkedAt(1));
        QVERIFY(fp.messageBox.shown.empty());
    }

    void findEntryOpensTheFindBar()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.findPanel().isVisible());
        entry(form.resultsView(), QStringLiteral("Find\u2026"))->trigger();
        QVERIFY(form.findPanel().isVisible());
        QCOMPARE(entry(form.resultsView(), QStringLiteral("Find\u2026"))->shortcut(), QKeySequence(QKeySequence::Find));
        QCOMPARE(entry(form.resultsView(), QStringLiteral("Undo"))->shortcut(), QKeySequence(QKeySequence::Undo));
    }

    void archiveMenuEntries()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.archiveList().append(QStringLiteral("/z/one.zip"));
        form.archiveList().append(QStringLiteral("/z/two.zip"));
        ArchiveOutcome outcome;
        outcome.status = ArchiveOutcome::Failed;
        outcome.reason = QStringLiteral("ERROR: /z/two.zip : Can not open the file as archive");
        form.archiveList().setOutcomeAt(2, outcome);
        QCOMPARE(entryTexts(form.archiveListView()->actions()), ArchivesMenu);

        // An entry without a reason leaves the clipboard alone.
        form.archiveListView()->setCurrentIndex(form.archiveList().index(0));
        entry(form.archiveListView(), "Copy Reason")->trigger();
        QCOMPARE(fp.clipboard.setCalls, 0);
        form.archiveListView()->setCurrentIndex(form.archiveList().index(1));
        entry(form.archiveListView(), "Copy Reason")->trigger();
        QCOMPARE(fp.clipboard.text, outcome.reason);

        entry(form.archiveListView(), "Remove")->trigger();
        QCOMPARE(form.archiveList().count(), 1);
        QCOMPARE(form.archiveList().textAt(1), QStringLiteral("/z/one.zip"));
        entry(form.archiveListView(), "Undo")->trigger();
        QCOMPARE(form.archiveList().count(), 2);
        QCOMPARE(form.archiveList().textAt(2), QStringLiteral("/z/two.zip"));
        QCOMPARE(form.archiveList().outcomeAt(2).reason, outcome.reason);
    }

    // Open Containing Folder opens the folder of the archive: the selected
    // entry's, or the one that holds the current row (the longest archive of
    // the list that begins it); the index choice is the Start button's own.
    void containingFolderAndIndexChoice()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.archiveList().append(QStringLiteral("/z/a.zip"));
        form.archiveList().append(QStringLiteral("/z/a.zip/in/b.zip"));
        form.archiveList().append(QStringLiteral("/y/c d/c.7z"));
        form.results().append(QStringLiteral("/z/a.zip/in/b.zip/x.txt"));
        form.results().append(QStringLiteral("/y/c d/c.7z/dir/y.txt"));
        form.results().append(QStringLiteral("/z/a.zip/in/other.txt"));
        form.results().append(QStringLiteral("/elsewhere/q.zip/r.txt"));
        form.results().flushPendingRows();

        form.archiveListView()->setCurrentIndex(form.archiveList().index(2));
        entry(form.archiveListView(), "Open Containing Folder")->trigger();
        QCOMPARE(fp.shell.openedFolders, QStringList{QStringLiteral("/y/c d")});

        fp.shell.openedFolders.clear();
        for (int row = 0; row < 4; ++row) {
            form.resultsView()->setCurrentIndex(form.results().index(row));
            entry(form.resultsView(), "Open Containing Folder")->trigger();
        }
        // No archive of the list holds the last row: nothing opens for it.
        QCOMPARE(fp.shell.openedFolders,
                 (QStringList{QStringLiteral("/z/a.zip/in"), QStringLiteral("/y/c d"), QStringLiteral("/z")}));

        QAction* choice = entry(form.archiveListView(), "Read archive indexes only (faster)");
        QVERIFY(choice != nullptr);
        QCOMPARE(choice, form.indexChoice());
        QVERIFY(form.button(2)->actions().contains(choice));
        const bool before = choice->isChecked();
        choice->trigger();
        QCOMPARE(choice->isChecked(), !before);
        QCOMPARE(fp.settings.value(QStringLiteral("ReadIndexes")), before ? QStringLiteral("0") : QStringLiteral("1"));
    }

    // Entries with nothing to act on are greyed out, in the menu as it opens
    // and for their shortcuts: Undo with nothing to undo, the rows' entries
    // without selected rows, Open and Open Containing Folder without a
    // current row whose archive is known, Copy Reason without a reason.
    void entriesWithNothingToActOnAreGreyedOut()
    {
        const QString find = QStringLiteral("Find\u2026");
        const QStringList archiveChoices{"Read archive indexes only (faster)", "Look inside archives within archives",
                                         "Jobs"};
        // Row 0's archive is known from the listing alone (not in the list),
        // row 1's from the list, row 2's from neither.
        const auto fill = [](MainWindow& form) {
            std::string row = "/y/c.7z/dir/in.txt";
            attachDetails(row, EntryDetails(), std::string("/y/c.7z/").size());
            form.results().appendNativeRow(row);
            form.results().append(QStringLiteral("/z/a.zip/t.txt"));
            form.results().append(QStringLiteral("/elsewhere/q.zip/r.txt"));
            form.results().flushPendingRows();
            form.archiveList().append(QStringLiteral("/z/a.zip"));
            form.archiveList().append(QStringLiteral("/z/b.zip"));
            ArchiveOutcome failed;
            failed.status = ArchiveOutcome::Failed;
            failed.reason = QStringLiteral("ERROR: /z/b.zip : Can not open the file as archive");
            form.archiveList().setOutcomeAt(2, failed);
            form.resultsView()->selectionModel()->clear();
            form.archiveListView()->selectionModel()->clear();
        };
        const auto current = [](MainWindow& form, int row, QItemSelectionModel::SelectionFlags how) {
            form.resultsView()->selectionModel()->setCurrentIndex(form.results().index(row), how);
        };
        const std::vector<MenuState> states{
            {"empty lists", [](MainWindow&) {}, {find}, archiveChoices},
            {"rows, none selected or current", fill, {find}, archiveChoices},
            {"current row of an archive the listing told, none selected",
             [&](MainWindow& form) {
                 fill(form);
                 current(form, 0, QItemSelectionModel::NoUpdate);
             },
             {"Open", "Open Containing Folder", find},
             archiveChoices},
            {"current row of an archive of the list, selected",
             [&](MainWindow& form) {
                 fill(form);
                 current(form, 1, QItemSelectionModel::ClearAndSelect);
             },
             {"Open", "Copy Selected Rows", "Tick", "Untick", "Remove", "Open Containing Folder", find},
             archiveChoices},
            {"rows selected, the current one of no known archive",
             [&](MainWindow& form) {
                 fill(form);
                 current(form, 1, QItemSelectionModel::Select);
                 current(form, 2, QItemSelectionModel::Select);
             },
             {"Copy Selected Rows", "Tick", "Untick", "Remove", find},
             archiveChoices},
            {"after a removal, nothing selected",
             [&](MainWindow& form) {
                 fill(form);
                 current(form, 2, QItemSelectionModel::ClearAndSelect);
                 form.removeSelectedResults();
                 form.resultsView()->selectionModel()->clear();
             },
             {"Undo", find},
             QStringList{"Undo"} + archiveChoices},
            {"a removal undone",
             [&](MainWindow& form) {
                 fill(form);
                 current(form, 0, QItemSelectionModel::ClearAndSelect);
                 form.removeSelectedResults();
                 form.undoRemoval();
             },
             {"Open", "Copy Selected Rows", "Tick", "Untick", "Remove", "Open Containing Folder", find},
             archiveChoices},
            {"an archive without a reason selected",
             [&](MainWindow& form) {
                 fill(form);
                 form.archiveListView()->setCurrentIndex(form.archiveList().index(0));
             },
             {find},
             QStringList{"Remove", "Open Containing Folder"} + archiveChoices},
            {"an archive with a reason selected",
             [&](MainWindow& form) {
                 fill(form);
                 form.archiveListView()->setCurrentIndex(form.archiveList().index(1));
             },
             {find},
             QStringList{"Remove", "Copy Reason", "Open Containing Folder"} + archiveChoices},
        };
        for (const MenuState& state : states) {
            FakePlatform fp;
            MainWindow form(fp.platform());
            form.show();
            form.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            state.setUp(form);
            QCOMPARE(entryTexts(form.resultsView()->actions()), ResultsMenu);
            const QStringList results =
                menuOpenedBy(form.resultsView(), QContextMenuEvent::Keyboard, QPoint(5, 5), true);
            QVERIFY2(results == state.resultsEnabled,
                     qPrintable(QStringLiteral("%1: %2").arg(state.name, results.join(QLatin1String(", ")))));
            const QStringList archives =
                menuOpenedBy(form.archiveListView(), QContextMenuEvent::Keyboard, QPoint(5, 5), true);
            QVERIFY2(archives == state.archivesEnabled,
                     qPrintable(QStringLiteral("%1: %2").arg(state.name, archives.join(QLatin1String(", ")))));
            // The shortcut follows the entry: Ctrl+Z with nothing to undo
            // is refused by the action itself.
            QCOMPARE(entry(form.resultsView(), "Undo")->isEnabled(), form.undoLevels() > 0);
        }
    }

    // The Start button's menu and the archive list's menu share the "Jobs"
    // submenu: a choice from either is saved and the next run keeps that
    // many archivers at work.
    void jobsChoice_data()
    {
        QTest::addColumn<bool>("fromStartButton");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<int>("jobs");
        const QString automatic = QStringLiteral("Automatic (%1)").arg(ListingRun::defaultJobs());
        QTest::newRow("Start button, 2") << true << "2"
                                         << "2" << 2;
        QTest::newRow("archive list, 8") << false << "8"
                                         << "8" << 8;
        QTest::newRow("Start button, 1") << true << "1"
                                         << "1" << 1;
        QTest::newRow("archive list, 4") << false << "4"
                                         << "4" << 4;
        QTest::newRow("archive list, automatic") << false << automatic << "0" << ListingRun::defaultJobs();
    }
    void jobsChoice()
    {
        QFETCH(bool, fromStartButton);
        QFETCH(QString, choice);
        QFETCH(QString, saved);
        QFETCH(int, jobs);
        TemporaryFolder temp;
        FakePlatform fp;
        // Not the choice: a run with the setting as it was would show.
        fp.settings.values.insert(QStringLiteral("Harrowdel/Corvane/ExtractionJobs"), QStringLiteral("3"));
        fp.resources.holdArchiverStandIns();
        MainWindow form(fp.platform());
        form.listingRun().setPollInterval(0);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.listingRun().jobs(), 3);
        QCOMPARE(checkedJobs(form.jobsMenu()), QString()); // 3 is none of the entries

        QMenu* jobsMenu = nullptr;
        if (fromStartButton)
            menuOpenedBy(form.button(2), QContextMenuEvent::Mouse, QPoint(5, 5), false, &jobsMenu);
        else
            menuOpenedBy(form.archiveListView()->viewport(), QContextMenuEvent::Mouse, QPoint(5, 5), false, &jobsMenu);
        QVERIFY(jobsMenu != nullptr);
        QCOMPARE(jobsMenu, form.jobsMenu());
        QCOMPARE(entryTexts(jobsMenu->actions()),
                 (QStringList{"1", "2", "4", "8", QStringLiteral("Automatic (%1)").arg(ListingRun::defaultJobs())}));
        QAction* chosen = nullptr;
        for (QAction* a : jobsMenu->actions()) {
            if (a->text() == choice)
                chosen = a;
        }
        QVERIFY(chosen != nullptr);
        chosen->trigger();
        QCOMPARE(fp.settings.value(QStringLiteral("ExtractionJobs")), saved);
        QCOMPARE(checkedJobs(jobsMenu), choice);

        // The next run: ten archives whose scripted archivers work until
        // stopped; as many start as there are jobs, and no more.
        QTemporaryDir archives;
        for (int i = 0; i < 10; ++i) {
            const QString path = archives.path() + QStringLiteral("/a%1.zip").arg(i);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            form.archiveList().append(path);
        }
        fp.processes.pollsUntilFinished = 1000000;
        form.startListing();
        QVERIFY(form.listingBusy());
        QTRY_COMPARE(fp.processes.starts, jobs);
        QTest::qWait(50);
        QCOMPARE(fp.processes.starts, jobs);
        QCOMPARE(form.listingRun().jobs(), jobs);
        QEventLoop loop;
        QObject::connect(&form.listingRun(), &ListingRun::finished, &loop, &QEventLoop::quit);
        form.cancelListing();
        if (form.listingBusy())
            loop.exec();
        QVERIFY(!form.listingBusy());
        QCOMPARE(temp.entries(), QStringList());
    }

    // The entry checked as the window opens is the setting's.
    void jobsMenuShowsTheSetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<int>("jobs");
        const QString automatic = QStringLiteral("Automatic (%1)").arg(ListingRun::defaultJobs());
        QTest::newRow("none") << QString() << automatic << ListingRun::defaultJobs();
        QTest::newRow("0") << "0" << automatic << ListingRun::defaultJobs();
        QTest::newRow("8") << "8"
                           << "8" << 8;
        QTest::newRow("2") << "2"
                           << "2" << 2;
        QTest::newRow("3, set by hand") << "3" << QString() << 3;
    }
    void jobsMenuShowsTheSetting()
    {
        QFETCH(QString, setting);
        QFETCH(QString, checked);
        QFETCH(int, jobs);
        FakePlatform fp;
        if (!setting.isNull())
            fp.settings.values.insert(QStringLiteral("Harrowdel/Corvane/ExtractionJobs"), setting);
        MainWindow form(fp.platform());
        QCOMPARE(checkedJobs(form.jobsMenu()), checked);
        QCOMPARE(form.listingRun().jobs(), jobs);
        QVERIFY(form.button(2)->actions().contains(form.jobsMenu()->menuAction()));
        QVERIFY(form.archiveListView()->actions().contains(form.jobsMenu()->menuAction()));
    }

    // A right-click on the rows and the Menu key (a context menu event from
    // the keyboard) open the menus.
    void menusOpen()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.results().append(QStringLiteral("/a.zip/r0"));
        form.results().flushPendingRows();
        form.archiveList().append(QStringLiteral("/z/one.zip"));
        const QPoint onRow = form.resultsView()->visualRect(form.results().index(0)).center();
        QCOMPARE(menuOpenedBy(form.resultsView()->viewport(), QContextMenuEvent::Mouse, onRow), ResultsMenu);
        QCOMPARE(menuOpenedBy(form.resultsView(), QContextMenuEvent::Keyboard, QPoint(5, 5)), ResultsMenu);
        QCOMPARE(menuOpenedBy(form.archiveListView()->viewport(), QContextMenuEvent::Mouse, QPoint(5, 5)),
                 ArchivesMenu);
        QCOMPARE(menuOpenedBy(form.archiveListView(), QContextMenuEvent::Keyboard, QPoint(5, 5)), ArchivesMenu);
    }
};

QTEST_MAIN(TestWindowContextMenu)
#include "tst_window_context_menu.moc"
