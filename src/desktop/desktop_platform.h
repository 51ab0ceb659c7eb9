#pragma once

#include "desktop/desktop_services.h"
#include "platform/platform.h"
#include "platform/resource_store.h"
#include "platform/retrying_clipboard.h"
#include "platform/system_services.h"

namespace corvane {

// Owns the real services of the window program and hands them out as a
// Platform.
class DesktopPlatform {
public:
    DesktopPlatform();
    Platform& platform() { return m_platform; }

private:
    QtMessageBox m_messageBox;
    QtUserDialogs m_dialogs;
    QtClipboard m_clipboard;
    RetryingClipboard m_retryingClipboard{m_clipboard};
    QtSettingsStore m_settings;
    QtShell m_shell;
    QtEventPump m_pump;
    StdRandomSource m_random;
    SpawnedProcessLauncher m_processes;
    SystemFreeSpace m_freeSpace;
    EmbeddedResourceStore m_resources;
    DesktopSession m_session;
    QtAssistiveTechnology m_assistiveTechnology;
    Platform m_platform;
};

} // namespace corvane
