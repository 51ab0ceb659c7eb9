#pragma once

#include "platform/platform.h"
#include "platform/qt_platform.h"
#include "platform/resource_store.h"

// Owns the real services and hands them out as a Platform.
class RealPlatform {
public:
    RealPlatform();
    Platform& platform() { return m_platform; }

private:
    QtMessageBox m_messageBox;
    QtUserDialogs m_dialogs;
    QtClipboard m_clipboard;
    QtSettingsStore m_settings;
    QtShell m_shell;
    QtEventPump m_pump;
    StdRandomSource m_random;
    QtProcessLauncher m_processes;
    SystemFreeSpace m_freeSpace;
    EmbeddedResourceStore m_resources;
    Platform m_platform;
};
