/*
 * Reads a skin file as UTF-8 style sheet text and sets it on a window, and on the whole
 * application when dialogs are to be styled.
 */
#include "ui/skin_engine.h"

#include "platform/file_system.h"

#include <QApplication>
#include <QWidget>

namespace corvane {

void SkinEngine::loadSkin(const QString& path, const QString&)
{
    m_sheet = QString::fromUtf8(fs::readFile(path));
}

void SkinEngine::applyWindow(QWidget* window)
{
    if (!window)
        return;
    window->setStyleSheet(m_sheet);
    if (m_applyToDialogs && qApp)
        qApp->setStyleSheet(m_sheet);
}

} // namespace corvane
