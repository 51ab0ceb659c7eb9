#include "core/listing/listing_run.h"
#include "desktop/desktop_platform.h"
#include "platform/child_process.h"
#include "platform/signal_stop.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace corvane;

int main(int argc, char* argv[])
{
    // Removing an extracted tree keeps one folder handle open per level, and
    // an archive may nest folders two thousand deep: allow what the system
    // allows.
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setOrganizationName(QStringLiteral("Harrowdel"));
    QApplication::setDesktopFileName(QStringLiteral("example.harrowdel.Corvane"));

    DesktopPlatform real;
    MainWindow window(real.platform());
    window.runStartup();
    // Centred on the screen at start.
    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        window.move(area.center() - window.rect().center());
    }
    window.show();

    // SIGINT, SIGTERM or SIGHUP (a closed terminal, a logout, a kill) end
    // the program as a closed window does, and first stop the archiver and
    // remove the run's private folder, which a window close leaves to the
    // next run. The request arrives on the event loop, also while a dialog
    // is open.
    SignalStop signalStop;
    QObject::connect(&signalStop, &SignalStop::stopRequested, &window, [&window](int signalNumber) {
        window.listingRun().abort();
        endAllChildProcesses();
        std::fflush(nullptr);
        ::_exit(128 + signalNumber);
    });
    return app.exec();
}
