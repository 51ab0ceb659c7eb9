/*
 * Holds the fixed placement of the main window's twelve controls, built once on the first call and
 * shared by every caller after that. Each entry gives a control's name, its position and size in
 * twips, its tab number and its caption. Form1 uses the name to find the widget, the rectangle for
 * its geometry, the tab number for the focus chain and the caption for button text.
 */
#include "app/form1_layout.h"

const std::vector<ControlPlacement>& form1Layout()
{
    // Tab numbers 0 to 11 each appear exactly once, which the tab chain built from this table
    // depends on; a new control needs the next unused number.
    static const std::vector<ControlPlacement> layout = {
        {QStringLiteral("ListView1"), 120, 120, 7800, 1875, 0, QStringLiteral("Zip File(s)")},
        {QStringLiteral("PushButton1"), 120, 2100, 3840, 405, 5, QStringLiteral("Add Zip File(s)")},
        {QStringLiteral("PushButton4"), 4080, 2100, 3840, 405, 6, QStringLiteral("Add All Zip Files In Folder")},
        {QStringLiteral("PushButton5"), 120, 2610, 3840, 405, 8, QStringLiteral("Clear List")},
        {QStringLiteral("PushButton8"), 4080, 2610, 3840, 405, 10, QStringLiteral("Load Sample/Example Zips")},
        {QStringLiteral("PushButton2"), 120, 3120, 7800, 405, 7, QStringLiteral("Start Listing Contents")},
        {QStringLiteral("ListView2"), 120, 3630, 7800, 2925, 1, QStringLiteral("File(s)")},
        {QStringLiteral("PushButton6"), 120, 6660, 3840, 405, 2, QStringLiteral("Save Results As Text File")},
        {QStringLiteral("PushButton3"), 4080, 6660, 3840, 405, 4, QStringLiteral("Copy Results To Clipboard")},
        {QStringLiteral("PushButton7"), 120, 7170, 3840, 405, 9, QStringLiteral("Clear List")},
        {QStringLiteral("PushButton9"), 4080, 7170, 3840, 405, 11, QStringLiteral("Help")},
        {QStringLiteral("ProgressBar1"), 120, 7680, 7800, 405, 3, QStringLiteral("Progress Bar")},
    };
    return layout;
}
