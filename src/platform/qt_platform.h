/*
 * Declares the Qt- and system-backed implementations of the platform service interfaces. Each
 * class overrides one interface. Only the event pump and the random source keep state of their own
 * between calls.
 */
#pragma once

#include "platform/child_process.h"
#include "platform/clipboard.h"
#include "platform/event_pump.h"
#include "platform/free_space.h"
#include "platform/message_box.h"
#include "platform/random_source.h"
#include "platform/settings_store.h"
#include "platform/shell.h"
#include "platform/user_dialogs.h"

#include <QElapsedTimer>

#include <random>

class QWidget;

// The real implementations, on Qt and the system.

class QtMessageBox : public MessageBox {
public:
    // The result is one of MessageBox::Answer's numbers: 1, 6 or 7.
    int show(const QString& text, const QString& caption, Icon icon, Buttons buttons, int defaultButton) override;
};

class QtUserDialogs : public UserDialogs {
public:
    QString inputBox(const QString& prompt, const QString& caption, const QString& defaultAnswer) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString saveFile(const QString& title, const QString& filters) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;
};

class QtClipboard : public Clipboard {
public:
    void clear() override;
    void setText(const QString& text, int format) override;
};

class QtSettingsStore : public SettingsStore {
public:
    QString read(const QString& appName, const QString& section, const QString& key,
                 const QString& defaultValue) override;
    void write(const QString& appName, const QString& section, const QString& key, const QString& value) override;
};

class QtShell : public Shell {
public:
    void openUrl(const QString& address) override;
    void openFolder(const QString& folder) override;
};

class QtEventPump : public EventPump {
public:
    static constexpr int ThrottleMs = 15;
    void yield() override;
    void yieldNow() override;

private:
    // The pump's only state: a timer that persists between calls to yield and yieldNow.
    QElapsedTimer m_since;
};

class StdRandomSource : public RandomSource {
public:
    void seedFromClock() override;
    double next() override;

private:
    // The engine starts from the fixed seed 12345, so without a reseed every run draws the same
    // sequence.
    std::mt19937_64 m_engine{12345};
};

class QtProcessLauncher : public ProcessLauncher {
public:
    // Each call hands the caller a new ChildProcess, owned through the unique_ptr.
    std::unique_ptr<ChildProcess> create() override;
};

class SystemFreeSpace : public FreeSpace {
public:
    SpaceReading read(const QString& path) override;
};
