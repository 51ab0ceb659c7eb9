/*
 * Builds and drives the main window. The constructor creates the two list models, the skin engine
 * and every control, placing each control from the shared layout table (twips converted to pixels)
 * and wiring button clicks and an event filter to the Form1 handlers. Form_Load runs the start-up
 * steps one by one under a Procedure, tagging each with a step number. The pointer is one state,
 * m_pointer, which applyWindowPointer pushes onto the window, the buttons and the results
 * viewport. Every close goes through closeEvent, which runs the unload steps once and then calls
 * endProcess.
 */
#include "app/form1.h"

#include "app/c_unzip.h"
#include "app/form1_layout.h"
#include "app/procedure_error.h"
#include "app/samples.h"
#include "app/settings.h"
#include "app/startup_routines.h"
#include "listing/file_routines.h"
#include "platform/child_process.h"
#include "platform/event_pump.h"
#include "platform/platform.h"

#include <QApplication>
#include <QCloseEvent>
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
static void registerCorvaneResources() { Q_INIT_RESOURCE(corvane); }

namespace {

// Location text handed to each Procedure below, one for loading and one for closing.
const QString LoadLocation = QStringLiteral("in Trelmix2021/08/31.Form1.Form_Load ");
const QString UnloadLocation = QStringLiteral("in Trelmix2021/08/31.Form1.Form_QueryUnload ");

// Converts each of the four twip values on its own, so the rectangle's right edge is left plus
// width after rounding each of them.
QRect pixelRect(const ControlPlacement& p)
{
    return QRect(twipsToPixels(p.left), twipsToPixels(p.top), twipsToPixels(p.width), twipsToPixels(p.height));
}

// Every control shares this bold face; only the point size changes, 9 for the lists and progress
// bar and 11.25 for the buttons.
QFont controlFont(double points)
{
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setWeight(QFont::Bold);
    font.setPointSizeF(points);
    return font;
}

// A flat, read-only list for the archive list: no root decoration or expanding, with columns the
// user can resize but not move. Mouse tracking is on for both the view and its viewport, so moves
// arrive with no button held, which the move handlers depend on.
QTreeView* makeList(QWidget* parent, QAbstractItemModel* model)
{
    auto* view = new QTreeView(parent);
    view->setModel(model);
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
    view->viewport()->setMouseTracking(true);
    view->setMouseTracking(true);
    return view;
}

// Registers the built-in resources before the first lookup, then adds the picture at four sizes so
// the platform can pick the closest one.
QIcon programIcon()
{
    registerCorvaneResources();
    QIcon icon;
    for (int size : {32, 48, 128, 256})
        icon.addFile(QStringLiteral(":/corvane/corvane-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The results list can hold millions of rows: a table view keeps no state per
// row (a tree view keeps some 40 bytes each), and with fixed row heights it
// lays out nothing but the rows on screen.
QTableView* makeResultsList(QWidget* parent, QAbstractItemModel* model)
{
    auto* view = new QTableView(parent);
    view->setModel(model);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setCornerButtonEnabled(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->setFont(controlFont(9));
    // Each row is the font's line height plus 2 pixels, and the fixed resize mode keeps it so,
    // which lets the view place any row without measuring it.
    view->verticalHeader()->setDefaultSectionSize(QFontMetrics(view->font()).height() + 2);
    view->viewport()->setMouseTracking(true);
    view->setMouseTracking(true);
    return view;
}

} // namespace

Form1::Form1(Platform& platform, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_platform(platform), m_archiveList(new ArchiveListModel(this)), m_results(new ResultsModel(this)),
      m_skin(std::make_unique<SkinEngine>())
{
    // The default end stops the child processes and flushes all C streams, then calls _exit, which
    // skips destructors and atexit handlers, so nothing else runs after the unload steps.
    endProcess = [] {
        endAllChildProcesses();
        std::fflush(nullptr);
        ::_exit(0);
    };
    // The hooks tests replace are given their defaults before any control is built.
    cursorPosition = [] { return QCursor::pos(); };
    fileIsPresent = [](const QString& path) { return FileIsPresent(path); };
    buildControls();
}

Form1::~Form1() = default;

void Form1::buildControls()
{
    setObjectName(QStringLiteral("Form1"));
    // The client size is fixed, so the twips layout below never needs rescaling.
    setFixedSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));
    setFont(controlFont(9));
    setAutoFillBackground(true);
    setBackgroundColour(Qt::white);
    setMouseTracking(true);

    m_listView1 = makeList(this, m_archiveList);
    m_listView1->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listView1->setToolTip(QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                                           "right and out of window to reveal full names."));
    m_listView1->setAcceptDrops(true);
    // Drops are accepted on the viewport, where the event filter takes them; the list itself is
    // never a drag source.
    m_listView1->viewport()->setAcceptDrops(true);
    m_listView1->setDragEnabled(false);
    m_listView1->setDragDropMode(QAbstractItemView::DropOnly);

    m_listView2 = makeResultsList(this, m_results);
    m_listView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView2->setToolTip(QStringLiteral("Move | line to right and out of window to reveal full names."));

    // The buttons are created in number order, so m_buttons[n-1] is PushButton n; their positions
    // and captions come from the layout below.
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

    // byTab is indexed by each entry's tab number, so the table's tab numbers must run from 0 up
    // without gaps or repeats. Every layout name must be one that control() resolves.
    std::vector<QWidget*> byTab(form1Layout().size(), nullptr);
    for (const ControlPlacement& p : form1Layout()) {
        QWidget* w = control(p.name);
        w->setObjectName(p.name);
        w->setGeometry(pixelRect(p));
        if (auto* b = qobject_cast<QPushButton*>(w))
            b->setText(p.caption);
        byTab[static_cast<size_t>(p.tab)] = w;
    }
    // The progress bar takes focus only from Tab, which lets it hold its place in the tab chain.
    m_progressBar->setFocusPolicy(Qt::TabFocus);
    // Links each control to the next tab number, so focus goes ListView1, ListView2, PushButton6,
    // ProgressBar1 and on up to PushButton9.
    for (size_t i = 0; i + 1 < byTab.size(); ++i)
        QWidget::setTabOrder(byTab[i], byTab[i + 1]);

    // Route the controls' events to the window's handlers.
    connect(m_buttons[0], &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(m_buttons[1], &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(m_buttons[2], &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(m_buttons[3], &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(m_buttons[4], &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(m_buttons[5], &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(m_buttons[6], &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(m_buttons[7], &QPushButton::clicked, this, &Form1::PushButton8_Click);
    connect(m_buttons[8], &QPushButton::clicked, this, &Form1::PushButton9_Click);
    connect(m_listView1, &QTreeView::clicked, this, &Form1::ListView1_ItemClick);
    // Button moves, the viewports' mouse, drag and double-click events, and key presses on the
    // results view all reach eventFilter below.
    for (QPushButton* b : m_buttons)
        b->installEventFilter(this);
    m_listView1->viewport()->installEventFilter(this);
    m_listView2->viewport()->installEventFilter(this);
    m_listView2->installEventFilter(this);
}

// Maps a layout name to its widget. PushButton names use the number after the ten-letter prefix,
// so "PushButton7" gives m_buttons[6]. Unknown names, including "PushButton0" and "PushButton10",
// give null.
QWidget* Form1::control(const QString& name) const
{
    if (name == QLatin1String("ListView1"))
        return m_listView1;
    if (name == QLatin1String("ListView2"))
        return m_listView2;
    if (name == QLatin1String("ProgressBar1"))
        return m_progressBar;
    if (name.startsWith(QLatin1String("PushButton"))) {
        const int n = name.mid(10).toInt();
        if (n >= 1 && n <= 9)
            return m_buttons[static_cast<size_t>(n - 1)];
    }
    return nullptr;
}

void Form1::Form_Load()
{
    // Each run or test call gives the Procedure a step number along with the step.
    Procedure p(*m_platform.messageBox, LoadLocation);
    const QString pointerPath = m_platform.programFolder + QStringLiteral("/HAND-M.CUR");

    p.run(100, [&] { ApplyOptionalSkin(*this); });
    // The custom pointer picture is loaded only when the file beside the program is present; the
    // check goes through fileIsPresent so tests can change its answer.
    if (p.test(104, [&] { return fileIsPresent(pointerPath); }))
        p.run(106, [&] { setCustomPointerPicture(pointerPath); });
    p.run(108, [&] { VisitHomePageAtRandom(m_platform); });
    // The sample list is recorded only while the Snapshot setting is still empty.
    if (p.test(108, [&] { return GetSetting(*m_platform.settings, QStringLiteral("Snapshot"), QString()).isEmpty(); }))
        p.run(108, [&] { RecordSampleList(m_platform); });
    if (p.test(124, [&] { return GetSetting(*m_platform.settings, QStringLiteral("Snapshot"), QString()).isEmpty(); }))
        p.run(124, [&] { RecordSampleList(m_platform); });
    p.run(126, [&] { setWindowTitle(ProductTitle); });
    p.run(126, [&] { setWindowIcon(programIcon()); });
    p.run(126, [&] { SetApplicationTitle(); });
    p.run(128, [&] { m_archiveList->setHeader(QStringLiteral("Zip File(s)")); });
    p.run(130, [&] { m_listView1->setColumnWidth(0, twipsToPixels(7000)); });
    p.run(132, [&] { m_results->setHeader(QStringLiteral("File(s)")); });
    p.run(134, [&] { m_listView2->setColumnWidth(0, twipsToPixels(7000)); });
    // The unzip object is created last, and Form_QueryUnload releases it first.
    p.run(136, [&] { m_cUnzip = std::make_unique<cUnzip>(); });
}

void Form1::Form_QueryUnload()
{
    Procedure p(*m_platform.messageBox, UnloadLocation);
    // The unzip object is released first, then the pump yields twice, so pending events are
    // handled before Form_Unload ends the process.
    p.run(100, [&] { m_cUnzip.reset(); });
    p.run(102, [&] { m_platform.pump->yieldNow(); });
    p.run(104, [&] { m_platform.pump->yieldNow(); });
}

void Form1::Form_Unload()
{
    // If endProcess has been cleared, closing does nothing more after the unload steps.
    if (endProcess)
        endProcess();
}

void Form1::closeEvent(QCloseEvent* event)
{
    // Every way of closing takes this path, and it cannot be refused.
    event->accept();
    // A close that arrives while the unload steps are running is accepted but starts nothing new.
    if (m_closing)
        return;
    m_closing = true;
    Form_QueryUnload();
    Form_Unload();
}

void Form1::mouseMoveEvent(QMouseEvent* event)
{
    // Moving over the form's own background resets the pointer to the default, unless the
    // hourglass is showing.
    Form_MouseMove();
    QWidget::mouseMoveEvent(event);
}

void Form1::Form_MouseMove()
{
    if (m_pointer != PointerHourglass)
        setMousePointer(PointerDefault);
}

// Moving over any button shows the custom pointer unless the hourglass is showing; the button
// number is not used.
void Form1::PushButton_MouseMove(int)
{
    if (m_pointer != PointerHourglass)
        setMousePointer(PointerCustom);
}

// Stores the new value first, because applyWindowPointer reads only m_pointer.
void Form1::setMousePointer(int pointer)
{
    m_pointer = pointer;
    applyWindowPointer();
}

// Arrow and hourglass use standard shapes. Custom uses the loaded picture, or clears the window
// and buttons when none is loaded. Any other value, Default included, clears the pointer on the
// window, the buttons and the results viewport. For example, m_pointer 11 puts the wait cursor on
// all three.
void Form1::applyWindowPointer()
{
    QCursor cursor;
    switch (m_pointer) {
    case PointerArrow:
        cursor = QCursor(Qt::ArrowCursor);
        break;
    case PointerHourglass:
        cursor = QCursor(Qt::WaitCursor);
        break;
    case PointerCustom:
        if (!m_hasCustomPointer) {
            unsetCursor();
            for (QPushButton* b : m_buttons)
                b->unsetCursor();
            return;
        }
        cursor = m_customPointer;
        break;
    default:
        unsetCursor();
        for (QPushButton* b : m_buttons)
            b->unsetCursor();
        m_listView2->viewport()->unsetCursor();
        return;
    }
    setCursor(cursor);
    // The window's pointer shows over every control that has none of its own.
    for (QPushButton* b : m_buttons)
        b->setCursor(cursor);
    // Only the hourglass is set on the results viewport; any other pointer leaves the viewport
    // with the view's own pointer.
    if (m_pointer == PointerHourglass)
        m_listView2->viewport()->setCursor(cursor);
    else
        m_listView2->viewport()->unsetCursor();
}

void Form1::setCustomPointerPicture(const QString& path)
{
    // Reads the whole picture at once. A missing or unreadable file throws with the reader's
    // message, goes to the caller and leaves the earlier pointer in place.
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(reader.errorString().toStdString());
    // The hot spot is at the picture's top-left corner.
    m_customPointer = QCursor(QPixmap::fromImage(image), 0, 0);
    m_hasCustomPointer = true;
    // Applied again at once, so a window already showing pointer 99 picks up the new picture.
    applyWindowPointer();
}

void Form1::setBackgroundColour(const QColor& colour)
{
    m_background = colour;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
}

void Form1::setSkinFramework(std::unique_ptr<SkinEngine> skin) { m_skin = std::move(skin); }

// Sets only the archive list's viewport: 1 gives the arrow, 99 with a path gives the picture at
// that path, and anything else gives the view's default.
void Form1::setListView1Pointer(int pointer, const QString& picturePath)
{
    m_listView1Pointer = pointer;
    QWidget* viewport = m_listView1->viewport();
    if (pointer == PointerArrow) {
        viewport->setCursor(Qt::ArrowCursor);
    } else if (pointer == PointerCustom && !picturePath.isEmpty()) {
        const QPixmap picture(picturePath);
        if (picture.isNull())
            viewport->unsetCursor(); // a missing or unreadable picture keeps the default
        else
            viewport->setCursor(QCursor(picture));
    } else {
        viewport->unsetCursor();
    }
}

// The archive list allows one selected row, so the first selected row is the only one; row 0 is
// reported as position 1.
int Form1::selectedArchivePosition() const
{
    const QModelIndexList rows = m_listView1->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

// Extended selection can hold many rows, so the current row wins when it is also selected;
// otherwise the first row the selection model lists is used. For example, rows 2 and 5 selected
// with row 5 current gives 6.
int Form1::selectedResultPosition() const
{
    const QModelIndex current = m_listView2->selectionModel()->currentIndex();
    if (current.isValid() && m_listView2->selectionModel()->isSelected(current))
        return current.row() + 1;
    const QModelIndexList rows = m_listView2->selectionModel()->selectedRows();
    return rows.isEmpty() ? 0 : rows.first().row() + 1;
}

// Returning false lets the watched widget handle the event as well, and true consumes it; button
// events are only watched.
bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (watched == m_buttons[i]) {
            if (type == QEvent::MouseMove || type == QEvent::Enter)
                PushButton_MouseMove(static_cast<int>(i) + 1);
            return false;
        }
    }
    if (watched == m_listView1->viewport()) {
        switch (type) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            ListView1_MouseDown(e->buttons(), e->modifiers(), e->position().toPoint());
            return false;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            ListView1_MouseMove(e->buttons(), e->modifiers(), e->position().toPoint());
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            ListView1_MouseUp(e->button(), e->modifiers(), e->position().toPoint());
            return false;
        }
        // The double-click is consumed, so the view does not handle it as well.
        case QEvent::MouseButtonDblClick:
            ListView1_DblClick();
            return true;
        // Enter and move share one check, and the drop repeats it, so a drop the check refuses
        // never reaches ListView1_OLEDragDrop.
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* e = static_cast<QDragMoveEvent*>(event);
            if (ListView1_OLEDragOver(e->mimeData()))
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            if (!ListView1_OLEDragOver(e->mimeData())) {
                e->ignore();
                return true;
            }
            e->acceptProposedAction();
            ListView1_OLEDragDrop(e->mimeData());
            return true;
        }
        default:
            return false;
        }
    }
    if (watched == m_listView2->viewport()) {
        if (type == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            ListView2_MouseMove(e->buttons(), e->modifiers(), e->position().toPoint());
        } else if (type == QEvent::MouseButtonDblClick) {
            ListView2_DblClick();
            return true;
        }
        return false;
    }
    // Space and Delete are taken before the table sees them; Delete is passed on as key code 46.
    if (watched == m_listView2 && type == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Space) {
            ListView2_ToggleChecks();
            return true;
        }
        if (e->key() == Qt::Key_Delete) {
            ListView2_KeyDown(46, e->modifiers());
            return true;
        }
        return false;
    }
    // Events on any other watched object go to the base class filter.
    return QWidget::eventFilter(watched, event);
}
