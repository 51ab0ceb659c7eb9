#pragma once

#include "core/archive_list/archive_list_model.h"
#include "core/listing/listing_observer.h"
#include "core/listing/listing_run.h"
#include "core/results/results_store.h"
#include "ui/archive_list_panel.h"
#include "ui/find_bar.h"
#include "ui/progress_bar.h"
#include "ui/results_panel.h"
#include "ui/results_selection.h"
#include "ui/skin_engine.h"
#include "ui/window_reports.h"

#include <QColor>
#include <QCursor>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QWidget>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QAction;
class QMenu;
class QMimeData;
class QPushButton;
class QTreeView;

namespace corvane {
class EntryExtraction;
struct Platform;

// The main window: the archive list, the results list, nine command buttons
// and the progress bar, in a fixed layout. The lists and the find bar are
// panels that take their own mouse, key and drop events; the window lays
// them out, and its commands (the buttons' click handlers and what the
// panels ask for) are the entries into the program.
class MainWindow : public QWidget, private ListingObserver, private ArchiveListCommands, private ResultsListCommands {
    Q_OBJECT
public:
    // The window's mouse pointers: the default one, the arrow, the busy
    // pointer of a long command (which the removal commands test), and the
    // hand picture shown over the buttons.
    enum Pointer { DefaultPointer, ArrowPointer, BusyPointer, CustomPointer };

    explicit MainWindow(Platform& platform, QWidget* parent = nullptr);
    ~MainWindow() override;

    Platform& platform() { return m_platform; }

    // ---- start-up and closing ----
    void runStartup();
    void prepareToClose();
    void endProgram();
    void pointerMovedOverWindow();
    void pointerMovedOverButton(int buttonNumber);
    // ---- archive list ----
    void addFilesByDialog(); // Add Zip File(s)
    void addFolderTree();    // Add All Zip Files In Folder
    void clearArchiveList(); // Clear List (archive list)
    void removeSelectedArchive() override;
    void archiveClicked(const QModelIndex& item);
    // The pointer moved over a list: the window's pointer resets (the busy
    // pointer stays).
    void archiveListPointerMoved() override;
    void resultsListPointerMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos) override;
    // Drag over: true accepts (leaves the proposed effect), false refuses.
    bool acceptsDrop(const QMimeData* mime) override;
    void dropOnArchiveList(const QMimeData* mime) override;

    // ---- listing run and results ----
    void startListing(); // Start Listing Contents
    void clearResults(); // Clear List (results)
    void removeSelectedResult() override;
    // Delete: every selected row of the results list, every selected entry
    // of the archive list (nothing while the busy pointer shows).
    void removeSelectedResults();
    void removeSelectedArchives() override;
    // Ctrl+A in the archive list (the results list selects all by itself).
    void selectAllArchives() override;
    // Escape: stops a listing run; the rows listed so far stay, and the
    // archives it never reached are marked so.
    void cancelListing();
    void resultsKeyPressed(int key, Qt::KeyboardModifiers modifiers) override;

    // ---- undo (Ctrl+Z) ----
    // Brings back the last removal from either list (double-click, Delete or
    // Clear List) where it was, the results' check marks included. Removals
    // are kept newest first, up to MaxUndoBytes of rows and MaxUndoLevels
    // removals; the oldest go first. A removal larger than that is not kept,
    // and the removals of its list before it are forgotten, since their places
    // no longer hold. A new listing run forgets the results' removals.
    void undoRemoval();
    // How many removals Ctrl+Z can bring back.
    int undoLevels() const { return static_cast<int>(m_undo.size()); }

    // ---- opening a row's entry (the results list's "Open") ----
    // Extracts the current row's entry from its archive into a private
    // folder and has the desktop open it with its application; a message
    // box tells why when it cannot. The folders stay until the window
    // closes (the application reads the file meanwhile), then go.
    void openCurrentResult();
    // Entries being extracted for opening.
    int entriesBeingOpened() const;
    // Stops their archivers and removes every folder made for opening (the
    // window closes, or the program ends on a signal).
    void releaseOpenedEntries();
    // The archive of a row (1-based) and the path inside it: where the
    // listing said its inner path begins, else the longest archive of the
    // list that, with a "/", begins the row. False when neither tells.
    bool archiveOfResult(int position, QString& archive, QString& innerPath) const;

    // ---- the context menus' entries ----
    // Each entry is enabled while test() finds something for it to act on;
    // refreshMenuStates() asks every test again (the window calls it when
    // a selection, a list or the undo steps change).
    void enableWhen(QAction* action, std::function<bool()> test);
    void refreshMenuStates();
    static constexpr size_t MaxUndoBytes = size_t(96) << 20;
    static constexpr size_t MaxUndoLevels = 100;

    // ---- export, samples, help ----
    void saveResults();                   // Save Results As Text File
    void copyCheckedResults();            // Copy Results To Clipboard
    void toggleSelectedChecks() override; // Space: toggle the check marks of the selected rows
    void loadSamples();                   // Load Sample/Example Zips
    void showHelp();                      // Help

    // ---- finding rows (Ctrl+F) ----
    // The find bar over the bottom of the results list.
    FindBar& findPanel() const { return *m_findPanel; }

    // ---- window state ----
    int pointer() const { return m_pointer; }
    void setPointer(int pointer);
    // The picture of the custom pointer; empty when HAND-M.CUR was not loaded.
    bool hasCustomPointer() const { return m_hasCustomPointer; }
    void setCustomPointerPicture(const QString& path);
    QColor backgroundColour() const { return m_background; }
    void setBackgroundColour(const QColor& colour);
    SkinEngine& skinFramework() { return *m_skin; }
    void setSkinFramework(std::unique_ptr<SkinEngine> skin);

    // The archive list's own pointer: the arrow, or the custom one with the
    // picture of path.
    void setArchiveListPointer(int pointer, const QString& picturePath = QString());
    int archiveListPointer() const { return m_listView1Pointer; }

    ArchiveListModel& archiveList() { return *m_archiveList; }
    ResultsStore& results() { return *m_results; }
    QTreeView* archiveListView() const { return m_archiveListView; }
    // The archive list with its mouse gestures (the reorder drag).
    ArchiveListPanel& archiveListPanel() const { return *m_archiveListView; }
    QTableView* resultsView() const { return m_resultsView; }
    // The results list's selection: ask it which rows are selected.
    ResultsSelection& resultsSelection() const { return *m_resultsView->rowSelection(); }
    ProgressBarControl& progressBar() { return *m_progressBar; }
    // The buttons, in the order of their numbers.
    enum class Button {
        AddFiles,         // Add Zip File(s)
        StartListing,     // Start Listing Contents
        CopyResults,      // Copy Results To Clipboard
        AddFolderTree,    // Add All Zip Files In Folder
        ClearArchiveList, // Clear List (archives)
        SaveResults,      // Save Results As Text File
        ClearResults,     // Clear List (results)
        LoadSamples,      // Load Sample/Example Zips
        Help,
    };
    QPushButton* button(Button which) const { return m_buttons.at(static_cast<size_t>(which)); }
    // The same by number, 1 to 9 in that order.
    QPushButton* button(int number) const { return m_buttons.at(static_cast<size_t>(number - 1)); }
    QWidget* control(const QString& name) const;

    // The 1-based position of the selected entry of each list, 0 for none.
    int selectedArchivePosition() const;
    int selectedResultPosition() const;

    // True while a listing run is in progress.
    bool listingBusy() const { return m_listingRun->isRunning(); }
    // The checkable "Read archive indexes only (faster)" entry of the Start
    // button's context menu.
    QAction* indexChoice() const { return m_indexChoice; }
    // The "Jobs" submenu of the Start button's and the archive list's
    // menus: 1, 2, 4, 8 or "Automatic (N)" archivers at once.
    QMenu* jobsMenu() const { return m_jobsMenu; }
    QAction* nestedChoice() const { return m_nestedChoice; }
    ListingRun& listingRun() { return *m_listingRun; }
    ErrorSink& errors() { return m_errors; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // A removal as Ctrl+Z brings it back: the rows of the results list, or
    // the entries of the archive list, in order of their places.
    struct KeptArchive {
        int position; // 1-based, before the removal
        QString path;
        ArchiveOutcome outcome;
    };
    struct UndoStep {
        bool results = false;
        std::vector<ResultsStore::KeptRows> rows;
        std::vector<KeptArchive> archives;
        size_t bytes = 0;
    };
    // Keep what is about to be removed: runs of results rows (1-based, in
    // order, apart), entries of the archive list (1-based, in order). What
    // is too large to keep is not kept (see undoRemoval()).
    void keepResultsRemoval(const std::vector<ResultsStore::PositionRange>& runs);
    void keepArchivesRemoval(const std::vector<int>& positions);
    void pushUndo(UndoStep step);
    void forgetUndo(bool results);
    std::deque<UndoStep> m_undo;

    void busyChanged(bool busy) override;
    void archiveStarting(int64_t index, int64_t total, const QString& archive) override;
    void archiveListed(int64_t index, const QString& archive, const ArchiveOutcome& outcome) override;
    void runFinished() override;
    void runBegins();
    // After a stopped run: the entries whose turn never came get a mark.
    void markArchivesNotReached();
    void showRunProgressTip();
    void buildControls();
    void buildIndexChoice();
    void buildJobsChoice();
    void buildNestedChoice();
    void applyExtractionSettings();
    void buildKeyboardCommands();
    bool buttonKeyPressed(QPushButton* button, QKeyEvent* event);
    // The archive list's pointer while an entry is carried: drag.ico.
    void showCarryPointer(bool carrying) override;
    void applyWindowPointer();

    Platform& m_platform;
    MessageBoxErrorSink m_errors;
    ArchiveListModel* m_archiveList;
    ResultsStore* m_results;
    ArchiveListPanel* m_archiveListView = nullptr;
    ResultsPanel* m_resultsView = nullptr;
    ProgressBarControl* m_progressBar = nullptr;
    std::array<QPushButton*, 9> m_buttons{};
    std::unique_ptr<SkinEngine> m_skin;
    int m_pointer = DefaultPointer;
    bool m_hasCustomPointer = false;
    QCursor m_customPointer;
    QColor m_background = Qt::white;
    int m_listView1Pointer = DefaultPointer;
    bool m_closing = false;
    std::unique_ptr<ListingRun> m_listingRun;
    QAction* m_indexChoice = nullptr;
    QMenu* m_jobsMenu = nullptr;
    QAction* m_nestedChoice = nullptr;
    int m_nestedDepth = 3;
    QStringList m_nestedExtensions;
    // The jobs chosen in the menu, for the next run (0: none chosen).
    int m_chosenJobs = 0;
    std::vector<std::unique_ptr<EntryExtraction>> m_openedEntries;
    std::vector<std::pair<QAction*, std::function<bool()>>> m_menuStates;
    FindBar* m_findPanel = nullptr;
    // The results list follows new rows while its last row is in view.
    bool m_followResults = true;
    // The run in progress: begun (its first busy notice), stopped by the
    // user, and how many entries the list had as it began.
    bool m_runUnderWay = false;
    bool m_runStopped = false;
    int m_runEntries = 0;
    int64_t m_runIndex = 0;
    int64_t m_runTotal = 0;
    QString m_runArchive;
};

} // namespace corvane
