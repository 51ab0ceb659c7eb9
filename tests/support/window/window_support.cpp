/*
 * Test helpers for windows: one shows a window and waits for it to become active, one reads the
 * archive list through the form, and one clicks the listing button, then runs a local event loop
 * until the run's finished signal or the timeout quits it.
 */
#include "window_support.h"

#include "core/listing/listing_run.h"
#include "ui/main_window.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace corvane {

void showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qWarning("window not active");
}

QStringList archiveEntries(MainWindow& form)
{
    return archiveEntries(form.archiveList());
}

void listAndWait(MainWindow& form, int timeoutMs)
{
    form.button(2)->click();
    // With no run busy after the click, no finished signal will come, and the loop would only wait
    // out the whole timeout.
    if (!form.listingBusy())
        return;
    QEventLoop loop;
    QObject::connect(&form.listingRun(), &ListingRun::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace corvane
