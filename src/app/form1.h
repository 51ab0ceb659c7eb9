#pragma once

#include "app/progress_bar.h"
#include "app/skin_engine.h"
#include "archive_list/archive_list_model.h"
#include "results/results_model.h"

#include <QColor>
#include <QCursor>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QMimeData;
class QPushButton;
class QTableView;
class QTreeView;
class cUnzip;
struct Platform;

// The main window: the archive list, the results list, nine command buttons
// and the progress bar, in a fixed layout. Each button's click handler and
// the lists' mouse, key and drop handlers are the entries into the program.
class Form1 : public QWidget {
    Q_OBJECT
public:
    // Mouse pointer values of the window.
    enum Pointer { PointerDefault = 0, PointerArrow = 1, PointerHourglass = 11, PointerCustom = 99 };

    explicit Form1(Platform& platform, QWidget* parent = nullptr);
    ~Form1() override;

    Platform& platform() { return m_platform; }

    // ---- start-up and closing ----
    void Form_Load();
    void Form_QueryUnload();
    void Form_Unload();
    void Form_MouseMove();
    void PushButton_MouseMove(int buttonNumber);
    // Ends the process; tests replace it.
    std::function<void()> endProcess;

    // ---- archive list ----
    void PushButton1_Click(); // Add Zip File(s)
    void PushButton4_Click(); // Add All Zip Files In Folder
    void PushButton5_Click(); // Clear List (archive list)
    void ListView1_DblClick();
    void ListView1_ItemClick(const QModelIndex& item);
    void ListView1_MouseDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void ListView1_MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void ListView1_MouseUp(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void ListView2_MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    // Drag over: true accepts (leaves the proposed effect), false refuses.
    bool ListView1_OLEDragOver(const QMimeData* data);
    void ListView1_OLEDragDrop(const QMimeData* data);

    // ---- listing run and results ----
    void PushButton2_Click(); // Start Listing Contents
    void ListExtractedFiles(const QString& folder, const QString& archivePath);
    void PushButton7_Click(); // Clear List (results)
    void ListView2_DblClick();
    void ListView2_KeyDown(int keyCode, Qt::KeyboardModifiers modifiers);

    // ---- export, samples, help ----
    void PushButton6_Click(); // Save Results As Text File
    void PushButton3_Click(); // Copy Results To Clipboard
    void ListView2_ToggleChecks(); // Space: toggle the check marks of the selected rows
    void PushButton8_Click(); // Load Sample/Example Zips
    void PushButton9_Click(); // Help

    // ---- window state ----
    int MousePointer() const { return m_pointer; }
    void setMousePointer(int pointer);
    // The picture of pointer 99; empty when HAND-M.CUR was not loaded.
    bool hasCustomPointer() const { return m_hasCustomPointer; }
    void setCustomPointerPicture(const QString& path);
    QColor backgroundColour() const { return m_background; }
    void setBackgroundColour(const QColor& colour);
    SkinEngine& skinFramework() { return *m_skin; }
    void setSkinFramework(std::unique_ptr<SkinEngine> skin);

    // The archive list's own pointer: 1 arrow, 99 the picture of path.
    void setListView1Pointer(int pointer, const QString& picturePath = QString());
    int listView1Pointer() const { return m_listView1Pointer; }

    ArchiveListModel& archiveList() { return *m_archiveList; }
    ResultsModel& results() { return *m_results; }
    QTreeView* listView1() const { return m_listView1; }
    QTableView* listView2() const { return m_listView2; }
    ProgressBarControl& progressBar() { return *m_progressBar; }
    QPushButton* pushButton(int number) const { return m_buttons.at(static_cast<size_t>(number - 1)); }
    QWidget* control(const QString& name) const;

    // The pointer's position on the screen, in pixels; tests replace it.
    std::function<QPoint()> cursorPosition;
    // The presence test the start-up uses for the pointer picture; tests
    // replace it to make the test itself fail.
    std::function<bool(const QString&)> fileIsPresent;

    // The 1-based position of the selected entry of each list, 0 for none.
    int selectedArchivePosition() const;
    int selectedResultPosition() const;

    // ---- members of the window ----
    int16_t ListingBusy = 0; // -1 while a listing run is in progress
    bool DragArmed = false;
    QPersistentModelIndex DragSourceItem;
    QPersistentModelIndex DragTargetItem;
    std::unique_ptr<cUnzip> m_cUnzip;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildControls();
    void applyWindowPointer();

    Platform& m_platform;
    ArchiveListModel* m_archiveList;
    ResultsModel* m_results;
    QTreeView* m_listView1 = nullptr;
    QTableView* m_listView2 = nullptr;
    ProgressBarControl* m_progressBar = nullptr;
    std::array<QPushButton*, 9> m_buttons{};
    std::unique_ptr<SkinEngine> m_skin;
    int m_pointer = PointerDefault;
    bool m_hasCustomPointer = false;
    QCursor m_customPointer;
    QColor m_background = Qt::white;
    int m_listView1Pointer = PointerDefault;
    bool m_closing = false;
};
