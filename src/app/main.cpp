/*
 * Starts the application: it sets the application's names, builds the real platform and the main
 * window on top of it, runs the window's start-up steps, centres the window on the usable screen
 * area and enters the event loop.
 */
#include "app/form1.h"
#include "platform/real_platform.h"

#include <QApplication>
#include <QScreen>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setOrganizationName(QStringLiteral("Harrowdel"));
    QApplication::setDesktopFileName(QStringLiteral("example.harrowdel.Corvane"));

    RealPlatform real;
    Form1 window(real.platform());
    window.Form_Load();
    // Centred on the screen at start.
    if (const QScreen* screen = window.screen()) {
        const QRect area = screen->availableGeometry();
        // Moving by the difference between the two centres puts the window's middle at the middle
        // of the usable area.
        window.move(area.center() - window.rect().center());
    }
    window.show();
    return app.exec();
}
