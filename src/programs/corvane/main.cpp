#include "desktop/desktop_platform.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QScreen>

#include <sys/resource.h>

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
    return app.exec();
}
