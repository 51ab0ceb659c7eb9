#pragma once

#include "platform/assistive_technology.h"
#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "platform/session.h"
#include "platform/shell.h"
#include "platform/user_dialogs.h"

#include <QAccessible>

namespace corvane {

// The real implementations of the services that need the desktop: message
// boxes, dialogs, the clipboard and the desktop's default handlers.

class QtMessageBox : public MessageBox {
public:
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

class QtShell : public Shell {
public:
    void openUrl(const QString& address) override;
    void openFolder(const QString& folder) override;
    void openFile(const QString& path) override;
};

class DesktopSession : public Session {
public:
    QPoint pointerPosition() const override;
    bool fileExists(const QString& path) const override;
    [[noreturn]] void endProgram() override;
};

// Passes a control's changes on to Qt's accessibility bridge while assistive
// technology is active.
class QtAssistiveTechnology : public AssistiveTechnology {
public:
    void tell(QObject* control, Change change) override;
};
// The event a change is to assistive technology.
QAccessible::Event accessibleEventOf(AssistiveTechnology::Change change);

} // namespace corvane
