/*
 * Holds the main window's fixed control layout in twips: one table that callers fetch by reference
 * and place controls from, converting each value to pixels with twipsToPixels.
 */
#include "ui/window_layout.h"

namespace corvane {

const std::vector<ControlPlacement>& windowLayout()
{
    // Built once, on the first call, and kept for the program's life, so the returned reference
    // never dangles. The rows fill an 8040 by 8205 twip client area with a 120 twip margin:
    // full-width controls span 120 to 7920, half-width pairs sit at 120 and 4080 with a 120 gap,
    // and each 405-tall row starts 510 below the last. Tab numbers 0 to 11 occur once each.
    static const std::vector<ControlPlacement> layout = {
        {QStringLiteral("archiveList"), 120, 120, 7800, 1875, 0, QStringLiteral("Zip File(s)")},
        {QStringLiteral("addFilesButton"), 120, 2100, 3840, 405, 5, QStringLiteral("Add Zip File(s)")},
        {QStringLiteral("addFolderButton"), 4080, 2100, 3840, 405, 6, QStringLiteral("Add All Zip Files In Folder")},
        {QStringLiteral("clearArchivesButton"), 120, 2610, 3840, 405, 8, QStringLiteral("Clear List")},
        {QStringLiteral("samplesButton"), 4080, 2610, 3840, 405, 10, QStringLiteral("Load Sample/Example Zips")},
        {QStringLiteral("startButton"), 120, 3120, 7800, 405, 7, QStringLiteral("Start Listing Contents")},
        {QStringLiteral("resultsList"), 120, 3630, 7800, 2925, 1, QStringLiteral("File(s)")},
        {QStringLiteral("saveButton"), 120, 6660, 3840, 405, 2, QStringLiteral("Save Results As Text File")},
        {QStringLiteral("copyButton"), 4080, 6660, 3840, 405, 4, QStringLiteral("Copy Results To Clipboard")},
        {QStringLiteral("clearResultsButton"), 120, 7170, 3840, 405, 9, QStringLiteral("Clear List")},
        {QStringLiteral("helpButton"), 4080, 7170, 3840, 405, 11, QStringLiteral("Help")},
        {QStringLiteral("progressBar"), 120, 7680, 7800, 405, 3, QStringLiteral("Progress Bar")},
    };
    return layout;
}

} // namespace corvane
