// The lists' context menus: their entries, what each does (copying the
// selected rows with CR LF line ends, ticking, removing and bringing back,
// finding; removing an archive and copying its outcome's reason), and the
// menu a right-click or the Menu key opens.
#include "fake_platform.h"
#include "ui/main_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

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

QStringList texts(const ResultsStore& store)
{
    QStringList out;
    for (int i = 1; i <= store.count(); ++i)
        out << store.textAt(i);
    return out;
}

// Sends a context menu event and notes the entries of the menu it opens,
// closing it at once.
QStringList menuOpenedBy(QWidget* target, QContextMenuEvent::Reason reason, const QPoint& pos)
{
    QStringList seen;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = true;
            seen = entryTexts(menu->actions());
            menu->close();
        }
    });
    QContextMenuEvent event(reason, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    if (!opened)
        QApplication::processEvents(); // the timer, had nothing opened
    return seen;
}

const QStringList ResultsMenu{
    "Copy Selected Rows",        "-", "Tick", "Untick", "-", "Remove", "Undo", "-", "Open Containing Folder",
    QStringLiteral("Find\u2026")};
const QStringList ArchivesMenu{
    "Remove", "Copy Reason", "Undo", "-", "Open Containing Folder", "-", "Read archive indexes only (faster)"};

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

        const QStringList before = texts(form.results());
        selectResults(form, {0, 4});
        entry(form.resultsView(), "Remove")->trigger();
        QCOMPARE(texts(form.results()),
                 (QStringList{"/a.zip/r1", "/a.zip/r2", "/a.zip/r3", QStringLiteral("/a.zip/tab\there")}));
        entry(form.resultsView(), "Undo")->trigger();
        QCOMPARE(texts(form.results()), before);
        QVERIFY(form.results().checkedAt(1));
        QVERIFY(fp.messageBox.shown.empty());
    }

    void findEntryOpensTheFindBar()
    {
        FakePlatform fp;
        MainWindow form(fp.platform());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(!form.findBar()->isVisible());
        entry(form.resultsView(), QStringLiteral("Find\u2026"))->trigger();
        QVERIFY(form.findBar()->isVisible());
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
