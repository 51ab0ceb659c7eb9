/*
 * Builds and runs the main window: the constructor creates the archive list, the results list,
 * nine buttons and a progress bar, then builds the listing run, the menu choices and the
 * extraction settings, in that order. Controls are found by their layout name through control(),
 * placed from the window layout in twips, chained in tab order and wired to the window's handlers.
 * Startup and closing go through Procedure steps, so a failing step is reported through m_errors.
 * Every pointer change goes through m_pointer: while it holds the busy pointer, moves over
 * buttons, lists or the window leave it in place.
 */
#include "ui/main_window.h"

#include "ui/archive_list_marks.h"

#include "core/listing/entry_extraction.h"
#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "core/samples/samples.h"
#include "core/samples/settings.h"
#include "platform/child_process.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/session.h"
#include "ui/pointer_picture.h"
#include "ui/startup_routines.h"
#include "ui/window_layout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTreeView>

#include <cstdio>
#include <unistd.h>

// The pictures compiled into the core library (a static library needs its
// resources registered by hand).
static void registerCorvaneResources()
{
    // Kept in a function outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
    Q_INIT_RESOURCE(corvane);
}

namespace corvane {

namespace {

// The buttons' control names, in the order of MainWindow::Button.
constexpr std::array<const char*, 9> ButtonNames{"addFilesButton",     "startButton",         "copyButton",
                                                 "addFolderButton",    "clearArchivesButton", "saveButton",
                                                 "clearResultsButton", "samplesButton",       "helpButton"};

// Each of the four values is converted from twips on its own, so each is rounded separately.
QRect pixelRect(const ControlPlacement& p)
{
    return QRect(twipsToPixels(p.left), twipsToPixels(p.top), twipsToPixels(p.width), twipsToPixels(p.height));
}

// The size is set as a fractional point size, so the buttons' 11.25 points is kept as given.
QFont controlFont(double points)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setWeight(QFont::Bold);
    font.setPointSizeF(points);
    return font;
}

// Makes a tree view act as a flat, read-only list: no root branches, no expanding, equal row
// heights and whole-row focus.
void setUpList(QTreeView* view)
{
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(QHeaderView::Interactive);
    view->header()->setSectionsMovable(false);
    view->setFont(controlFont(9));
    // Tracking on both the view and its viewport lets moves with no button pressed reach the
    // pointer handlers.
    view->viewport()->setMouseTracking(true);
    view->setMouseTracking(true);
}

QIcon programIcon()
{
    // Registered first so that the ":/corvane/..." paths below resolve.
    registerCorvaneResources();
    QIcon icon;
    // Several sizes let the platform choose the closest one for the title bar, the task bar and so
    // on.
    for (int size : {32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/corvane/corvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The results list can hold millions of rows: a table view keeps no state per
// row (a tree view keeps some 40 bytes each), and with fixed row heights it
// lays out nothing but the rows on screen.
void setUpResultsList(ResultsView* view, QAbstractItemModel* model)
{
    view->setModel(model);
    view->setShowGrid(false);
    view->setWordWrap(false);
    // A row too long for its column loses its middle, so the archive's
    // name at the start and the entry's own name at the end stay in view;
    // the row's tooltip shows it whole.
    view->setTextElideMode(Qt::ElideMiddle);
    view->setCornerButtonEnabled(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The fixed row height set below may be smaller than the header's usual minimum; a minimum of
    // 1 keeps it exact.
    view->verticalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setFont(controlFont(9));
    // One text line plus two pixels, e.g. 16 + 2 = 18 pixels per row.
    view->verticalHeader()->setDefaultSectionSize(QFontMetrics(view->font()).height() + 2);
    view->viewport()->setMouseTracking(true);
    view->setMouseTracking(true);
}

} // namespace

// Hidden window hints leave out a maximise button, matching the fixed size that buildControls
// sets.
MainWindow::MainWindow(Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_platform(platform), m_errors(*platform.messageBox), m_archiveList(new MarkedArchiveList(this)),
      m_results(new ResultsStore(this)), m_skin(std::make_unique<SkinEngine>())
{
    // Comes first: the listing run below is handed the progress bar that this creates.
    buildControls();
    // The window passes itself as the run's observer, so busy notices reach busyChanged and the
    // end of a run reaches runFinished.
    m_listingRun = std::make_unique<ListingRun>(
        ListingServices{*platform.processes, *platform.resources, *platform.pump, platform.freeSpace}, *m_archiveList,
        *m_results, *m_progressBar, static_cast<ListingObserver&>(*this), m_errors);
    // Needs both the listing run and the archive list's view, so it follows them;
    // applyExtractionSettings then sets the run's jobs, scratch and batching.
    buildIndexChoice();
    applyExtractionSettings();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    setObjectName(QStringLiteral("MainWindow"));
    // The client area has a fixed size, so the layout's twip positions always fit.
    setFixedSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));
    setFont(controlFont(9));
    setAutoFillBackground(true);
    setBackgroundColour(Qt::white);
    setMouseTracking(true);

    m_archiveListView = new ArchiveListPanel(*m_archiveList, *m_platform.session, *this, this);
    setUpList(m_archiveListView);
    m_archiveListView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_archiveListView->setToolTip(
        QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                       "right and out of window to reveal full names."));
    m_archiveListView->setAcceptDrops(true);
    m_archiveListView->viewport()->setAcceptDrops(true);
    m_archiveListView->setDragEnabled(false);
    m_archiveListView->setDragDropMode(QAbstractItemView::DropOnly);

    m_resultsView = new ResultsPanel(*this, *m_platform.assistiveTechnology, this);
    setUpResultsList(m_resultsView, m_results);
    m_resultsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_resultsView->setToolTip(QStringLiteral("Move | line to right and out of window to reveal full names."));
    // Tab leaves the lists (to the next control in the tab order) rather
    // than moving the current cell.
    m_archiveListView->setTabKeyNavigation(false);
    m_resultsView->setTabKeyNavigation(false);

    // Buttons 1 to 9 fill slots 0 to 8; control() matches slot i to ButtonNames[i].
    for (int n = 1; n <= 9; ++n) {
        auto* button = new QPushButton(this);
        button->setFont(controlFont(11.25));
        button->setMouseTracking(true);
        button->setAutoFillBackground(true);
        QPalette pal = button->palette();
        pal.setColor(QPalette::Button, Qt::white);
        button->setPalette(pal);
        m_buttons[static_cast<size_t>(n - 1)] = button;
    }
    m_progressBar = new ProgressBarControl(this);
    m_progressBar->setText(QStringLiteral("Progress Bar"));
    m_progressBar->setFont(controlFont(9));

    // Assumes each placement has a tab index from 0 to size − 1, no two alike, and a name that
    // control() knows, since w is used without a check.
    std::vector<QWidget*> byTab(windowLayout().size(), nullptr);
    for (const ControlPlacement& p : windowLayout()) {
        QWidget* w = control(p.name);
        w->setObjectName(p.name);
        w->setGeometry(pixelRect(p));
        if (auto* b = qobject_cast<QPushButton*>(w))
            b->setText(p.caption);
        byTab[static_cast<size_t>(p.tab)] = w;
    }
    // Gives the progress bar a place in the tab chain built below.
    m_progressBar->setFocusPolicy(Qt::TabFocus);
    // Links each control to the next, e.g. tab 0 → 1 → 2; the last control has no successor here.
    for (size_t i = 0; i + 1 < byTab.size(); ++i)
        QWidget::setTabOrder(byTab[i], byTab[i + 1]);

    // Route the controls' events to the window's handlers.
    connect(button(Button::AddFiles), &QPushButton::clicked, this, &MainWindow::addFilesByDialog);
    connect(button(Button::StartListing), &QPushButton::clicked, this, &MainWindow::startListing);
    connect(button(Button::CopyResults), &QPushButton::clicked, this, &MainWindow::copyCheckedResults);
    connect(button(Button::AddFolderTree), &QPushButton::clicked, this, &MainWindow::addFolderTree);
    connect(button(Button::ClearArchiveList), &QPushButton::clicked, this, &MainWindow::clearArchiveList);
    connect(button(Button::SaveResults), &QPushButton::clicked, this, &MainWindow::saveResults);
    connect(button(Button::ClearResults), &QPushButton::clicked, this, &MainWindow::clearResults);
    connect(button(Button::LoadSamples), &QPushButton::clicked, this, &MainWindow::loadSamples);
    connect(button(Button::Help), &QPushButton::clicked, this, &MainWindow::showHelp);
    connect(m_archiveListView, &QTreeView::clicked, this, &MainWindow::archiveClicked);
    // Lets eventFilter see each button's moves, enters and key presses.
    for (QPushButton* b : m_buttons)
        b->installEventFilter(this);

    // Right-clicking shows the menu entries that the index, nested and jobs choices add to this
    // button.
    button(Button::StartListing)
        ->setToolTip(QStringLiteral("Esc stops a listing run. Right-click to read archive indexes only (faster)."));
    button(Button::CopyResults)
        ->setToolTip(QStringLiteral("Copies the ticked rows of the results list. To tick many rows, select "
                                    "them (click, Shift+click, Ctrl+A or Ctrl+F) and press Space."));
    buildKeyboardCommands();
}

QWidget* MainWindow::control(const QString& name) const
{
    // Returns nullptr for a name that is none of the lists, the progress bar or a button.
    if (name == QLatin1String("archiveList"))
        return m_archiveListView;
    if (name == QLatin1String("resultsList"))
        return m_resultsView;
    if (name == QLatin1String("progressBar"))
        return m_progressBar;
    for (size_t i = 0; i < ButtonNames.size(); ++i) {
        if (name == QLatin1String(ButtonNames[i]))
            return m_buttons[i];
    }
    return nullptr;
}

void MainWindow::runStartup()
{
    using namespace StartupStep;
    // Each step carries its own step id, so an error is reported with that step.
    Procedure p(m_errors);
    // The custom pointer's picture is sought in the program folder; when it is absent, the loading
    // step is skipped.
    const QString pointerPath = m_platform.programFolder + QStringLiteral("/HAND-M.CUR");

    p.run(ApplySkin, [&] { applyOptionalSkin(*this); });
    if (p.test(TestPointerPicture, [&] { return m_platform.session->fileExists(pointerPath); }))
        p.run(LoadPointerPicture, [&] { setCustomPointerPicture(pointerPath); });
    p.run(VisitHomePage, [&] { visitHomePageAtRandom(m_platform); });
    if (p.test(RecordSamples,
               [&] { return readSetting(*m_platform.settings, QStringLiteral("Snapshot"), QString()).isEmpty(); }))
        p.run(RecordSamples, [&] { recordSampleList(m_platform); });
    // Tests the setting afresh, so it records again only when the Snapshot setting is still empty
    // after the first recording.
    if (p.test(RecordSamplesAgain,
               [&] { return readSetting(*m_platform.settings, QStringLiteral("Snapshot"), QString()).isEmpty(); }))
        p.run(RecordSamplesAgain, [&] { recordSampleList(m_platform); });
    // Three separate steps share one step id, so a failing title does not stop the icon from being
    // set.
    p.run(SetTitleAndIcon, [&] { setWindowTitle(ProductTitle); });
    p.run(SetTitleAndIcon, [&] { setWindowIcon(programIcon()); });
    p.run(SetTitleAndIcon, [&] { applyProductTitle(); });
    p.run(ArchiveListHeader, [&] { m_archiveList->setHeader(QStringLiteral("Zip File(s)")); });
    // A first column of 7000 twips, wider than a single name needs, whatever the list's own width.
    p.run(ArchiveListWidth, [&] { m_archiveListView->setColumnWidth(0, twipsToPixels(7000)); });
    p.run(ResultsHeader, [&] { m_results->setHeader(QStringLiteral("File(s)")); });
    p.run(ResultsWidth, [&] { m_resultsView->setColumnWidth(0, twipsToPixels(7000)); });
}

void MainWindow::prepareToClose()
{
    using namespace ClosingStep;
    Procedure p(m_errors);
    // Two yields let events already waiting be handled before the program ends.
    p.run(FirstYield, [&] { m_platform.pump->yieldNow(); });
    p.run(SecondYield, [&] { m_platform.pump->yieldNow(); });
}

void MainWindow::endProgram()
{
    m_platform.session->endProgram();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Every way of closing takes this path, and it cannot be refused.
    event->accept();
    // Ending the program may deliver another close; m_closing makes the second one do nothing more
    // than accept.
    if (m_closing)
        return;
    m_closing = true;
    // A run in progress ends with the window: its archivers stop and its
    // run folder goes now, as on a stop signal, not at some later run.
    if (listingBusy())
        m_listingRun->abort();
    // The entries extracted for opening go with the window.
    releaseOpenedEntries();
    prepareToClose();
    endProgram();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    // A button passes plain moves on to the window; over a button the
    // button's pointer stays.
    if (!qobject_cast<QPushButton*>(childAt(event->position().toPoint())))
        pointerMovedOverWindow();
    QWidget::mouseMoveEvent(event);
}

void MainWindow::pointerMovedOverWindow()
{
    // The busy pointer stays until busyChanged clears it; any other pointer becomes the default.
    if (m_pointer != BusyPointer)
        setPointer(DefaultPointer);
}

void MainWindow::archiveListPointerMoved()
{
    if (m_pointer != BusyPointer)
        setPointer(DefaultPointer);
}

void MainWindow::resultsListPointerMoved(Qt::MouseButtons, Qt::KeyboardModifiers, const QPoint&)
{
    if (m_pointer != BusyPointer)
        setPointer(DefaultPointer);
}

void MainWindow::pointerMovedOverButton(int)
{
    // Over a button the custom pointer shows, unless the window is busy.
    if (m_pointer != BusyPointer)
        setPointer(CustomPointer);
}

// Every pointer change goes through here, so m_pointer always names what applyWindowPointer last
// showed.
void MainWindow::setPointer(int pointer)
{
    m_pointer = pointer;
    applyWindowPointer();
}

void MainWindow::applyWindowPointer()
{
    QCursor cursor;
    switch (m_pointer) {
    case ArrowPointer:
        cursor = QCursor(Qt::ArrowCursor);
        break;
    case BusyPointer:
        cursor = QCursor(Qt::WaitCursor);
        break;
    case CustomPointer:
        // With no custom picture loaded, the custom choice falls back to the platform's default
        // pointer.
        if (!m_hasCustomPointer) {
            unsetCursor();
            for (QPushButton* b : m_buttons)
                b->unsetCursor();
            return;
        }
        cursor = m_customPointer;
        break;
    default:
        // The default pointer unsets the window, the buttons and the results list, so each shows
        // its own.
        unsetCursor();
        for (QPushButton* b : m_buttons)
            b->unsetCursor();
        m_resultsView->viewport()->unsetCursor();
        return;
    }
    setCursor(cursor);
    // The window's pointer shows over every control that has none of its own.
    for (QPushButton* b : m_buttons)
        b->setCursor(cursor);
    // The results list takes the window's pointer only while busy; otherwise it keeps its own.
    if (m_pointer == BusyPointer)
        m_resultsView->viewport()->setCursor(cursor);
    else
        m_resultsView->viewport()->unsetCursor();
}

void MainWindow::setCustomPointerPicture(const QString& path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(reader.errorString().toStdString());
    // The picture clicks at the hot spot its file names (a hand at its
    // fingertip), not at its top-left corner.
    QFile file(path);
    // Only the file's first 64 bytes are read for the hot spot; a file that fails to open passes
    // none, and cursorHotSpot decides from the image size alone.
    const QByteArray fileStart = file.open(QIODevice::ReadOnly) ? file.read(64) : QByteArray();
    const QPoint hotSpot = cursorHotSpot(fileStart, image.size());
    m_customPointer = QCursor(QPixmap::fromImage(image), hotSpot.x(), hotSpot.y());
    m_hasCustomPointer = true;
    // Shown at once if the custom pointer is already chosen.
    applyWindowPointer();
}

void MainWindow::setBackgroundColour(const QColor& colour)
{
    m_background = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void MainWindow::setSkinFramework(std::unique_ptr<SkinEngine> skin)
{
    m_skin = std::move(skin);
}

void MainWindow::setArchiveListPointer(int pointer, const QString& picturePath)
{
    // Only the archive list's viewport changes; the window's m_pointer is left alone.
    m_listView1Pointer = pointer;
    QWidget* viewport = m_archiveListView->viewport();
    if (pointer == ArrowPointer) {
        viewport->setCursor(Qt::ArrowCursor);
    } else if (pointer == CustomPointer && !picturePath.isEmpty()) {
        const QPixmap picture(picturePath);
        // Takes the picture's default hot spot, unlike the window's custom pointer.
        if (picture.isNull())
            viewport->unsetCursor(); // a missing or unreadable picture keeps the default
        else
            viewport->setCursor(QCursor(picture));
    } else {
        viewport->unsetCursor();
    }
}

void MainWindow::showCarryPointer(bool carrying)
{
    // While files are carried over the archive list, it shows drag.ico from the program folder.
    if (carrying)
        setArchiveListPointer(CustomPointer, m_platform.programFolder + QStringLiteral("/drag.ico"));
    else
        setArchiveListPointer(ArrowPointer);
}

int MainWindow::selectedArchivePosition() const
{
    const QModelIndexList rows = m_archiveListView->selectionModel()->selectedRows();
    // One-based, so the first row gives 1; 0 means nothing is selected.
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

int MainWindow::selectedResultPosition() const
{
    const ResultsSelection& selection = resultsSelection();
    const QModelIndex current = selection.currentIndex();
    // The current row counts only while it is selected, so a cursor left on an unselected row is
    // passed over.
    if (current.isValid() && selection.rowSelected(current.row()))
        return current.row() + 1;
    // The first selected row.
    const RowRanges selected = selection.selectedRuns();
    // Runs hold zero-based row ranges; a first run starting at row 4 gives position 5.
    return selected.empty() ? 0 : selected.runs().front().first + 1;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (watched == m_buttons[i]) {
            if (type == QEvent::MouseMove || type == QEvent::Enter)
                pointerMovedOverButton(static_cast<int>(i) + 1);
            if (type == QEvent::KeyPress)
                return buttonKeyPressed(m_buttons[i], static_cast<QKeyEvent*>(event));
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace corvane
