// The window's keyboard commands (Enter on a button, Delete and Ctrl+A in the
// lists, Escape to stop a listing run), the placing of the find bar (Ctrl+F),
// undo (Ctrl+Z), the lists' context menus, and what the window tells about a
// run while it works.
#include "ui/main_window.h"

#include "core/archive_list/archive_list_model.h"
#include "core/listing/archiver_command.h"
#include "core/results/results_store.h"
#include "core/results/row_text.h"
#include "platform/clipboard.h"
#include "platform/platform.h"
#include "platform/shell.h"

#include <QAction>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTreeView>

#include <algorithm>

namespace corvane {

namespace {

constexpr int FindBarHeight = 26;

std::vector<int> selectedRowsOf(const QItemSelectionModel& selection)
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : selection.selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.push_back(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The selected rows of the results list as runs of neighbouring positions
// (1-based), in order, each run apart from the next.
std::vector<ResultsStore::PositionRange> selectedResultRuns(const ResultsSelection& selection)
{
    std::vector<ResultsStore::PositionRange> runs;
    for (const RowRanges::Run& run : selection.selectedRuns().runs())
        runs.push_back({run.first + 1, run.last + 1});
    return runs;
}

QAction* menuAction(QWidget* list, const QString& text, const char* name)
{
    auto* action = new QAction(text, list);
    action->setObjectName(QString::fromLatin1(name));
    list->addAction(action);
    return action;
}

void separate(QWidget* list)
{
    auto* line = new QAction(list);
    line->setSeparator(true);
    list->addAction(line);
}

// The selected rows of the results list (1-based positions), in order.
std::vector<int> selectedResultPositions(MainWindow& window)
{
    std::vector<int> positions;
    for (const RowRanges::Run& run : window.resultsSelection().selectedRuns().runs()) {
        for (int row = run.first; row <= run.last; ++row)
            positions.push_back(row + 1);
    }
    return positions;
}

// The folder that holds an archive of the list.
QString folderOfArchive(const QString& archive)
{
    return QFileInfo(absoluteArchivePath(archive)).absolutePath();
}

// The current row of the results list (1-based), 0 for none.
int currentResultPosition(const MainWindow& window)
{
    const QModelIndex current = window.resultsView()->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

// The archive of the current row of the results list, "" for none.
QString archiveOfCurrentResult(const MainWindow& window)
{
    QString archive;
    QString innerPath;
    window.archiveOfResult(currentResultPosition(window), archive, innerPath);
    return archive;
}

// The lists' context menus (right-click, or the Menu key): their entries are
// the lists' actions, each enabled only while it has something to act on.
void addListMenus(MainWindow& window, QAction* undo, QAction* find)
{
    QTableView* results = window.resultsView();
    results->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto rowsSelected = [&window] { return window.resultsSelection().anySelected(); };
    QAction* open = menuAction(results, QStringLiteral("Open"), "openEntryAction");
    QObject::connect(open, &QAction::triggered, &window, &MainWindow::openCurrentResult);
    window.enableWhen(open, [&window] { return !archiveOfCurrentResult(window).isEmpty(); });
    separate(results);
    QAction* copyRows = menuAction(results, QStringLiteral("Copy Selected Rows"), "copySelectedRowsAction");
    window.enableWhen(copyRows, rowsSelected);
    QObject::connect(copyRows, &QAction::triggered, &window, [&window] {
        // As the Copy button copies: each row as shown, with CR LF line ends.
        QString text;
        for (int position : selectedResultPositions(window))
            text += rowText(window.results().textAt(position)) + QLatin1String("\r\n");
        if (text.isEmpty())
            return;
        window.platform().clipboard->clear();
        window.platform().clipboard->setText(text, 0);
    });
    separate(results);
    for (const bool tick : {true, false}) {
        QAction* mark = menuAction(results, tick ? QStringLiteral("Tick") : QStringLiteral("Untick"),
                                   tick ? "tickAction" : "untickAction");
        window.enableWhen(mark, rowsSelected);
        QObject::connect(mark, &QAction::triggered, &window, [&window, tick] {
            for (int position : selectedResultPositions(window)) {
                if (position <= window.results().count() && window.results().checkedAt(position) != tick)
                    window.results().setCheckedAt(position, tick);
            }
        });
    }
    separate(results);
    QAction* removeRows = menuAction(results, QStringLiteral("Remove"), "removeRowsAction");
    window.enableWhen(removeRows, rowsSelected);
    QObject::connect(removeRows, &QAction::triggered, &window, &MainWindow::removeSelectedResults);
    results->addAction(undo);
    window.enableWhen(undo, [&window] { return window.undoLevels() > 0; });
    separate(results);
    QAction* rowFolder = menuAction(results, QStringLiteral("Open Containing Folder"), "openRowFolderAction");
    window.enableWhen(rowFolder, [&window] { return !archiveOfCurrentResult(window).isEmpty(); });
    QObject::connect(rowFolder, &QAction::triggered, &window, [&window] {
        // The folder of the archive that holds the current row.
        const QString archive = archiveOfCurrentResult(window);
        if (!archive.isEmpty())
            window.platform().shell->openFolder(folderOfArchive(archive));
    });
    results->addAction(find);

    QTreeView* archives = window.archiveListView();
    archives->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto archiveSelected = [&window] { return window.selectedArchivePosition() > 0; };
    QAction* removeArchives = menuAction(archives, QStringLiteral("Remove"), "removeArchiveAction");
    window.enableWhen(removeArchives, archiveSelected);
    QObject::connect(removeArchives, &QAction::triggered, &window, &MainWindow::removeSelectedArchives);
    QAction* copyReason = menuAction(archives, QStringLiteral("Copy Reason"), "copyReasonAction");
    window.enableWhen(copyReason, [&window] {
        const int position = window.selectedArchivePosition();
        return position > 0 && !window.archiveList().outcomeAt(position).reason.isEmpty();
    });
    QObject::connect(copyReason, &QAction::triggered, &window, [&window] {
        // The words the outcome of the selected entry's last turn gave.
        const int position = window.selectedArchivePosition();
        if (position == 0)
            return;
        const QString reason = window.archiveList().outcomeAt(position).reason;
        if (reason.isEmpty())
            return;
        window.platform().clipboard->clear();
        window.platform().clipboard->setText(reason, 0);
    });
    archives->addAction(undo);
    separate(archives);
    QAction* archiveFolder = menuAction(archives, QStringLiteral("Open Containing Folder"), "openArchiveFolderAction");
    window.enableWhen(archiveFolder, archiveSelected);
    QObject::connect(archiveFolder, &QAction::triggered, &window, [&window] {
        const int position = window.selectedArchivePosition();
        if (position != 0)
            window.platform().shell->openFolder(folderOfArchive(window.archiveList().textAt(position)));
    });

    // The entries follow what they act on: the selections and current rows,
    // the lists' rows and the archives' outcomes (the undo steps call
    // refreshMenuStates() themselves).
    const auto refresh = [&window] { window.refreshMenuStates(); };
    for (QAbstractItemView* list :
         {static_cast<QAbstractItemView*>(results), static_cast<QAbstractItemView*>(archives)}) {
        QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, &window, refresh);
        QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, &window, refresh);
        QAbstractItemModel* model = list->model();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &window, refresh);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &window, refresh);
        QObject::connect(model, &QAbstractItemModel::modelReset, &window, refresh);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, &window, refresh);
    }
    QObject::connect(archives->model(), &QAbstractItemModel::dataChanged, &window, refresh);
}

} // namespace

void MainWindow::buildKeyboardCommands()
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        // An open find bar takes the first Escape for itself.
        if (m_findPanel->isVisible())
            m_findPanel->dismiss();
        else
            cancelListing();
    });
    // Ctrl+F and Ctrl+Z are actions of the window, which the lists' context
    // menus show too. Ctrl+Z in the find field undoes its typing (the field
    // takes the key first); anywhere else it brings back the last removal.
    auto* find = new QAction(QStringLiteral("Find\u2026"), this);
    find->setObjectName(QStringLiteral("findAction"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    connect(find, &QAction::triggered, this, [this] { m_findPanel->activate(); });
    addAction(find);
    auto* undo = new QAction(QStringLiteral("Undo"), this);
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    undo->setShortcutContext(Qt::WindowShortcut);
    connect(undo, &QAction::triggered, this, &MainWindow::undoRemoval);
    addAction(undo);
    addListMenus(*this, undo, find);

    // The find bar lies over the bottom of the results list.
    m_findPanel = new FindBar(*m_results, *m_resultsView, this);
    const QRect list = m_resultsView->geometry();
    m_findPanel->setGeometry(list.left(), list.bottom() + 1 - FindBarHeight, list.width(), FindBarHeight);

    // The results list follows new rows while its last row is in view, and
    // stays where it is once the user scrolls up.
    QScrollBar* scroll = m_resultsView->verticalScrollBar();
    connect(scroll, &QScrollBar::valueChanged, this,
            [this, scroll](int value) { m_followResults = value >= scroll->maximum(); });
    connect(scroll, &QScrollBar::rangeChanged, this, [this, scroll](int, int maximum) {
        if (m_followResults)
            scroll->setValue(maximum);
    });
}

bool MainWindow::buttonKeyPressed(QPushButton* button, QKeyEvent* event)
{
    // Space presses a button on its own; Enter does only in dialogs.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (button->isEnabled())
        button->click();
    return true;
}

void MainWindow::removeSelectedResults()
{
    if (pointer() == BusyPointer)
        return;
    const int rows = m_results->rowCount();
    if (rows == 0)
        return;
    ResultsSelection& selection = resultsSelection();
    const std::vector<ResultsStore::PositionRange> runs = selectedResultRuns(selection);
    if (runs.empty())
        return;
    keepResultsRemoval(runs);
    int selected = 0;
    for (const ResultsStore::PositionRange& run : runs)
        selected += run.last - run.first + 1;
    if (selected == rows && rows == m_results->count()) {
        m_results->clear();
        return;
    }
    // Where the current row ends up: a row that stays keeps its place among
    // the rows left; a removed one hands over to the row above its run, or
    // below it for a run at the top, as a removal in the view itself does.
    const int current = selection.currentIndex().row();
    int after = current;
    int removedAbove = 0;
    for (const ResultsStore::PositionRange& run : runs) {
        if (current >= run.first - 1 && current <= run.last - 1)
            after = run.first > 1 ? run.first - 2 : run.last;
        if (run.last - 1 < after)
            removedAbove += run.last - run.first + 1;
    }
    // The selection goes first: the selection model keeps each of its
    // ranges as persistent indexes, which every removal would have to move.
    selection.deselectAll();
    m_results->removeRanges(runs);
    if (current >= 0 && after - removedAbove < m_results->rowCount())
        selection.setCurrentIndex(m_results->index(after - removedAbove), QItemSelectionModel::NoUpdate);
}

void MainWindow::removeSelectedArchives()
{
    if (pointer() == BusyPointer)
        return;
    const std::vector<int> selected = selectedRowsOf(*m_archiveListView->selectionModel());
    std::vector<int> positions;
    for (int row : selected)
        positions.push_back(row + 1);
    keepArchivesRemoval(positions);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_archiveList->removeAt(*it + 1);
}

void MainWindow::selectAllArchives()
{
    const int rows = m_archiveList->count();
    if (rows == 0)
        return;
    m_archiveListView->selectionModel()->select(QItemSelection(m_archiveList->index(0), m_archiveList->index(rows - 1)),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void MainWindow::cancelListing()
{
    if (!listingBusy())
        return;
    m_runStopped = true;
    m_listingRun->cancel();
}

void MainWindow::archiveStarting(int64_t index, int64_t total, const QString& archive)
{
    m_runIndex = index;
    m_runTotal = total;
    m_runArchive = QFileInfo(archive).fileName();
    showRunProgressTip();
    // The archive list shows where the run is.
    if (index >= 1 && index <= m_archiveList->count())
        m_archiveListView->scrollTo(m_archiveList->index(static_cast<int>(index - 1)));
}

void MainWindow::archiveListed(int64_t, const QString&, const ArchiveOutcome&)
{
    showRunProgressTip();
}

void MainWindow::showRunProgressTip()
{
    m_progressBar->setToolTip(QStringLiteral("Archive %1 of %2: %3, %4 rows so far")
                                  .arg(m_runIndex)
                                  .arg(m_runTotal)
                                  .arg(m_runArchive)
                                  .arg(m_results->count()));
}

} // namespace corvane
