#include "core/listing/listing_run.h"
#include "desktop/desktop_platform.h"
#include "platform/child_process.h"
#include "platform/signal_stop.h"
#include "platform/standard_streams.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace corvane;

namespace {

const char HelpText[] = R"(Usage: corvane [Qt options]
Opens the Corvane window, which lists the files inside many archives at once
and saves or copies the list as text.

The window needs a graphical session (X11 or Wayland). To list archives on a
terminal, in a script or over ssh, use corvane-list (see corvane-list --help),
which needs no display.

Options:
  -h, --help      show this help and exit
  -V, --version   show the version and exit
Qt's own options (-platform NAME, -style NAME, ...) are passed on to Qt.
)";

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// True when the platform plugin Qt will pick can start here: one that
// draws without a display (offscreen, minimal, a frame buffer, VNC), or the
// X11 or Wayland one with its display named. Qt itself ends the program
// with an abort and a hint to reinstall it when the plugin cannot connect.
bool windowSystemReachable(const std::string& platformChoice)
{
    const bool x11 = isSet("DISPLAY");
    const bool wayland = isSet("WAYLAND_DISPLAY") || isSet("WAYLAND_SOCKET");
    if (platformChoice.empty())
        return x11 || wayland;
    // QT_QPA_PLATFORM may list several plugins ("wayland;xcb"), tried in
    // turn; each may carry options after a colon.
    size_t start = 0;
    while (start <= platformChoice.size()) {
        size_t end = platformChoice.find(';', start);
        if (end == std::string::npos)
            end = platformChoice.size();
        const std::string entry = platformChoice.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':'));
        if (name == "xcb") {
            if (x11)
                return true;
        } else if (name.rfind("wayland", 0) == 0) {
            if (wayland)
                return true;
        } else if (!name.empty()) {
            return true; // offscreen, minimal, linuxfb, eglfs, vnc, ...: no session needed
        }
        start = end + 1;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything opens a descriptor: a closed standard stream gets
    // /dev/null, so nothing else takes its number.
    holdClosedStandardStreams();

    // --help and --version answer on the terminal, without a display.
    std::string platformChoice = isSet("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(HelpText, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "-V") == 0 || std::strcmp(argv[i], "--version") == 0) {
            std::printf("corvane %s\n", CORVANE_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        // Qt's own -platform argument wins over QT_QPA_PLATFORM.
        if ((std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) && i + 1 < argc)
            platformChoice = argv[i + 1];
    }
    if (!windowSystemReachable(platformChoice)) {
        const std::string reason = platformChoice.empty() ? std::string("DISPLAY and WAYLAND_DISPLAY are not set")
                                                          : "no display for the platform " + platformChoice;
        std::fprintf(stderr,
                     "corvane: the window needs a graphical session, and none was found (%s).\n"
                     "corvane: corvane-list lists archives without a display; see 'corvane-list --help'.\n",
                     reason.c_str());
        return 1;
    }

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
    // the program as a closed window does, and as it does first stop the
    // archiver and remove the run's private folder (and the folders of the
    // files opened from the results). The request arrives on
    // the event loop, also while a dialog is open.
    SignalStop signalStop;
    QObject::connect(&signalStop, &SignalStop::stopRequested, &window, [&window](int signalNumber) {
        window.listingRun().abort();
        window.releaseOpenedEntries();
        endAllChildProcesses();
        std::fflush(nullptr);
        ::_exit(128 + signalNumber);
    });
    return app.exec();
}
