#pragma once

// Helpers for tests that make the window; tests without a window use
// test_support.h alone.

#include "test_support.h"

#include <QStringList>

class QWidget;

namespace corvane {

class MainWindow;

// Shows the window and waits until it is the active one (a warning, not a
// failure, when the platform never makes it so).
void showActive(QWidget& window);

// The window's archive list's entries, first to last.
QStringList archiveEntries(MainWindow& form);

// Clicks "Start Listing Contents" and waits for the run's end, at most
// timeoutMs (a run that has not ended by then is the test's to find:
// form.listingBusy() still says so).
void listAndWait(MainWindow& form, int timeoutMs = 300000);

} // namespace corvane
