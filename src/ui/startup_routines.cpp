/*
 * Sets the application title from the product title, opens the home page on a random draw, and
 * styles a MainWindow from an optional skin file beside the program. The skin is used only when
 * that path is a normal file, and goes through the window's SkinEngine in order: load, options,
 * dialog and child flags, then apply.
 */
#include "ui/startup_routines.h"

#include "platform/app_title.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/platform_error.h"
#include "platform/random_source.h"
#include "platform/shell.h"
#include "ui/main_window.h"
#include "ui/skin_engine.h"

#include <QApplication>
#include <QPalette>
#include <cmath>

namespace corvane {

QString applicationTitleFor(const QString& productTitle)
{
    QString text = productTitle;
    // Each pass drops the last word: a 50-character title with blanks at 30 and 45 becomes 45,
    // then 30 characters; a one-word title stays whole, and a short title with a blank still loses
    // its last word.
    for (;;) {
        const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        text.truncate(blank);
        if (text.size() <= 40)
            break;
    }
    return text;
}

void applyProductTitle()
{
    setApplicationTitle(applicationTitleFor(ProductTitle));
}

void visitHomePageAtRandom(Platform& platform)
{
    platform.random->seedFromClock();
    const int n = static_cast<int>(std::floor(platform.random->next() * 100.0)) + 1;
    if (n == 7)
        platform.shell->openUrl(HomePageAddress);
}

namespace {
// A normal file: a regular file that is not hidden.
bool isNormalFile(const QString& path)
{
    try {
        const int attrs = fs::attributes(path);
        // Requires the archive bit as well; attributes that cannot be read count as not normal.
        return (attrs & fs::Archive) && !(attrs & (fs::Hidden | fs::System | fs::Directory));
    } catch (const PlatformError&) {
        return false;
    }
}
} // namespace

void applyOptionalSkin(MainWindow& form)
{
    const QString path = form.platform().programFolder + QStringLiteral("/x/o.cjs");
    if (!isNormalFile(path))
        return;
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    form.setBackgroundColour(buttonFace);
    // Option buttons, check boxes, frames and labels would follow the
    // window's colour; the window holds none of them.
    SkinEngine& skin = form.skinFramework();
    skin.loadSkin(path, QString());
    skin.setOptions(skin.options() | 1);
    skin.setApplyToDialogs(true);
    skin.setApplyToChildren(true);
    skin.applyWindow(&form);
}

} // namespace corvane
