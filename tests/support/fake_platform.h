#pragma once

// Scriptable stand-ins for every platform service, for tests and headless
// benchmarks. Nothing here opens a window, a dialog or a browser.

#include "core/report/procedure.h"
#include "platform/assistive_technology.h"
#include "platform/child_process.h"
#include "platform/clipboard.h"
#include "platform/event_pump.h"
#include "platform/free_space.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/random_source.h"
#include "platform/resource_store.h"
#include "platform/retrying_clipboard.h"
#include "platform/session.h"
#include "platform/settings_store.h"
#include "platform/shell.h"
#include "platform/user_dialogs.h"
#include "ui/window_reports.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

namespace corvane {

class FakeMessageBox : public MessageBox {
public:
    struct Shown {
        QString text;
        QString caption; // as shown: the application title when none was given
        Icon icon;
        Buttons buttons;
        int defaultButton;
    };
    std::vector<Shown> shown;
    // Answers for YesNo boxes, first in first out; Yes when the queue is empty.
    std::deque<int> answers;
    // Called while a box is "open" (after it was recorded), to act in the middle.
    std::function<void(const Shown&)> onShow;

    int show(const QString& text, const QString& caption, Icon icon, Buttons buttons, int defaultButton) override;
};

class FakeUserDialogs : public UserDialogs {
public:
    std::deque<QString> inputAnswers;    // "" when empty (cancel)
    std::deque<QStringList> openAnswers; // {} when empty (cancel)
    std::deque<QString> saveAnswers;     // "" when empty (cancel)
    std::deque<QString> folderAnswers;   // "" when empty (cancel)

    struct Asked {
        QString kind; // "input", "open", "save", "folder"
        QString text; // prompt or title
        QString caption;
        QString extra; // default answer, filter(s) or start folder
    };
    std::vector<Asked> asked;

    QString inputBox(const QString& prompt, const QString& caption, const QString& defaultAnswer) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString saveFile(const QString& title, const QString& filters) override;
    QString browseForFolder(const QString& prompt, const QString& startFolder) override;
};

class FakeClipboard : public Clipboard {
public:
    QString text;
    bool hasText = false;
    int failuresLeft = 0; // the next this-many calls fail
    int clearCalls = 0;
    int setCalls = 0;

    void clear() override;
    void setText(const QString& t, int format) override;
};

class FakeSettingsStore : public SettingsStore {
public:
    QMap<QString, QString> values; // "app/section/key" -> value
    int writes = 0;
    QString read(const QString& appName, const QString& section, const QString& key,
                 const QString& defaultValue) override;
    void write(const QString& appName, const QString& section, const QString& key, const QString& value) override;
    QString value(const QString& key) const { return values.value(QStringLiteral("Harrowdel/Corvane/") + key); }
    bool has(const QString& key) const { return values.contains(QStringLiteral("Harrowdel/Corvane/") + key); }
};

class FakeShell : public Shell {
public:
    QStringList openedUrls;
    QStringList openedFolders;
    QStringList openedFiles;
    // Called as a file is "opened", while it is still where it was given.
    std::function<void(const QString&)> onOpenFile;
    void openUrl(const QString& address) override { openedUrls << address; }
    void openFolder(const QString& folder) override { openedFolders << folder; }
    void openFile(const QString& path) override
    {
        openedFiles << path;
        if (onOpenFile)
            onOpenFile(path);
    }
};

// Counts yields; runs a hook on each so tests can act "in the middle" of a
// long command. processEvents can be switched on for tests that need the
// real event loop turned.
class FakeEventPump : public EventPump {
public:
    long long yields = 0;
    bool processEvents = false;
    std::function<void()> onYield;
    void yield() override;
    void yieldNow() override { yield(); }
};

class FakeRandomSource : public RandomSource {
public:
    std::deque<double> draws; // 0.5 when empty
    int seeds = 0;
    void seedFromClock() override { ++seeds; }
    double next() override;
};

class FakeFreeSpace : public FreeSpace {
public:
    SpaceReading reading{100ULL << 30, 200ULL << 30};
    int reads = 0;
    std::function<SpaceReading(int)> byRead; // when set, answers by read count
    SpaceReading read(const QString& path) override;
};

// A child process that ends after a scripted number of polls: the poll that
// finds it ended is the one numbered pollsUntilFinished (it never sends a
// notice of its own end; the wait's poll finds it).
class FakeProcessLauncher : public ProcessLauncher {
public:
    int pollsUntilFinished = 1;
    int exitCode = 0;
    int startErrorNumber = 0; // non-zero: start throws with this number
    QString lastProgram;
    QStringList lastArguments;
    QString lastWorkingDirectory;   // as set before the last start
    uint64_t lastFileSizeLimit = 0; // as set before the last start
    int endingSignal = 0;           // the signal every process "ends" by
    QString lastErrorOutput;        // as set before the last start (none: discarded)
    QString lastStandardOutput;     // as set before the last start (none: discarded)
    int starts = 0;
    int kills = 0;
    int polls = 0;
    // Called as a process starts (after it was recorded, before a scripted
    // start failure), e.g. to write what an archiver would extract.
    std::function<void(const QString& program, const QStringList& arguments)> onStart;
    // Called on every poll with the number of polls of this process so far.
    std::function<void(int poll)> onPoll;
    std::unique_ptr<ChildProcess> create() override;
};

// The window's session, scripted: the pointer stands where the test puts it
// (or where onPointer says), the presence test asks onFileExists when set,
// and ending the program is counted and handed to onEnd, never done.
class FakeSession : public Session {
public:
    QPoint pointer;
    std::function<QPoint()> onPointer;
    std::function<bool(const QString&)> onFileExists;
    std::function<void()> onEnd;
    int ends = 0;
    QPoint pointerPosition() const override { return onPointer ? onPointer() : pointer; }
    bool fileExists(const QString& path) const override;
    void endProgram() override
    {
        ++ends;
        if (onEnd)
            onEnd();
    }
};
// The scratch folder named in the archiver's "-o" argument (it ends in a
// "/"), relative to the folder the launcher's last process started in.
QString scratchOf(const FakeProcessLauncher& launcher, const QStringList& arguments);

class FakeResourceStore : public ResourceStore {
public:
    QMap<CarriedFile, QByteArray> blocks;
    // Stand-ins for the carried archiver's library and program, for runs
    // whose archivers are scripted.
    void holdArchiverStandIns()
    {
        blocks.insert(CarriedFile::ArchiverLibrary, QByteArray("library"));
        blocks.insert(CarriedFile::ArchiverProgram, QByteArray("program"));
    }
    QByteArray load(CarriedFile file) override;
};

// Assistive technology, recorded: every change a control told it of, in order.
class FakeAssistiveTechnology : public AssistiveTechnology {
public:
    struct Told {
        const QObject* control;
        Change change;
    };
    std::vector<Told> told;
    void tell(QObject* control, Change change) override { told.push_back({control, change}); }
};

// Owns one of each fake and hands them out as a Platform.
class FakePlatform {
public:
    FakePlatform();
    Platform& platform() { return m_platform; }

    FakeMessageBox messageBox;
    FakeUserDialogs dialogs;
    FakeClipboard clipboard;
    FakeSettingsStore settings;
    FakeShell shell;
    FakeEventPump pump;
    FakeRandomSource random;
    FakeProcessLauncher processes;
    FakeFreeSpace freeSpace;
    FakeResourceStore resources;
    FakeSession session;
    FakeAssistiveTechnology assistiveTechnology;
    // Reports shown in the fake message box, as the window shows them.
    MessageBoxErrorSink errors{messageBox};
    // The scripted clipboard as the program hands its own out: behind the
    // desktop's retries.
    RetryingClipboard retryingClipboard{clipboard};

private:
    Platform m_platform;
};

} // namespace corvane
