/*
 * Points each service pointer of m_platform at a member it owns, so code given the Platform
 * reaches these objects. The clipboard handed out is the retrying wrapper around m_clipboard, and
 * programFolder is the executable's folder.
 */
#include "desktop/desktop_platform.h"

#include <QCoreApplication>

namespace corvane {

DesktopPlatform::DesktopPlatform()
{
    m_platform.messageBox = &m_messageBox;
    m_platform.dialogs = &m_dialogs;
    m_platform.clipboard = &m_retryingClipboard;
    m_platform.settings = &m_settings;
    m_platform.shell = &m_shell;
    m_platform.pump = &m_pump;
    m_platform.random = &m_random;
    m_platform.processes = &m_processes;
    m_platform.freeSpace = &m_freeSpace;
    m_platform.resources = &m_resources;
    m_platform.session = &m_session;
    m_platform.assistiveTechnology = &m_assistiveTechnology;
    m_platform.programFolder = QCoreApplication::applicationDirPath();
}

} // namespace corvane
