/*
 * Implements the scripted platform fakes. Each one records what it was asked and answers from a
 * queue the test fills, and gives a fixed answer (Yes, an empty value, 0.5) once that queue runs
 * dry. FakeChildProcess ties each created process to its FakeProcessLauncher: it clears the
 * launcher's last-output fields when it is created, writes what the run sets into them, and counts
 * polls down to a scripted end. FakePlatform wires one of each fake into its Platform, hands out
 * the clipboard behind RetryingClipboard rather than the bare fake, and presets the
 * batch-extraction setting to off.
 */
#include "fake_platform.h"

#include "platform/app_title.h"
#include "platform/file_system.h"
#include "platform/platform_error.h"

#include <QCoreApplication>

namespace corvane {

int FakeMessageBox::show(const QString& text, const QString& caption, Icon icon, Buttons buttons, int defaultButton)
{
    // The caption is recorded as the window would show it, so an empty caption is stored as the
    // application title.
    shown.push_back(Shown{text, caption.isEmpty() ? applicationTitle() : caption, icon, buttons, defaultButton});
    if (onShow)
        onShow(shown.back());
    // OkOnly boxes return Ok without taking from answers, so queued answers stay for the YesNo
    // boxes that follow.
    if (buttons == OkOnly)
        return Ok;
    if (answers.empty())
        return Yes;
    const int a = answers.front();
    answers.pop_front();
    return a;
}

namespace {
// Takes the front of a queue of scripted answers, or returns fallback when the queue is empty; the
// dialogs pass an empty value as that fallback to stand for cancel.
template <typename T> T takeOr(std::deque<T>& q, T fallback)
{
    if (q.empty())
        return fallback;
    T v = q.front();
    q.pop_front();
    return v;
}
} // namespace

QString FakeUserDialogs::inputBox(const QString& prompt, const QString& caption, const QString& defaultAnswer)
{
    // Every dialog is recorded in asked before its answer is taken, so a cancelled dialog still
    // shows there.
    asked.push_back(
        Asked{QStringLiteral("input"), prompt, caption.isEmpty() ? applicationTitle() : caption, defaultAnswer});
    return takeOr(inputAnswers, QString());
}

QStringList FakeUserDialogs::openFiles(const QString& title, const QString& filter)
{
    asked.push_back(Asked{QStringLiteral("open"), title, QString(), filter});
    return takeOr(openAnswers, QStringList());
}

QString FakeUserDialogs::saveFile(const QString& title, const QString& filters)
{
    asked.push_back(Asked{QStringLiteral("save"), title, QString(), filters});
    return takeOr(saveAnswers, QString());
}

QString FakeUserDialogs::browseForFolder(const QString& prompt, const QString& startFolder)
{
    asked.push_back(Asked{QStringLiteral("folder"), prompt, QString(), startFolder});
    return takeOr(folderAnswers, QString());
}

void FakeClipboard::clear()
{
    ++clearCalls;
    // The counter goes up before the failure check, so failed calls are counted too. With
    // failuresLeft = 2 the next two calls (clear or setText) throw and leave text unchanged, and
    // the third succeeds.
    if (failuresLeft > 0) {
        --failuresLeft;
        throw PlatformError(QStringLiteral("Can't open clipboard"));
    }
    text.clear();
    hasText = false;
}

void FakeClipboard::setText(const QString& t, int)
{
    ++setCalls;
    if (failuresLeft > 0) {
        --failuresLeft;
        throw PlatformError(QStringLiteral("Can't open clipboard"));
    }
    text = t;
    hasText = true;
}

QString FakeSettingsStore::read(const QString& appName, const QString& section, const QString& key,
                                const QString& defaultValue)
{
    // Keys take the form "app/section/key", the same form the header's value() and has() build
    // with the "Harrowdel/Corvane/" prefix.
    return values.value(appName + QLatin1Char('/') + section + QLatin1Char('/') + key, defaultValue);
}

void FakeSettingsStore::write(const QString& appName, const QString& section, const QString& key, const QString& value)
{
    ++writes;
    values.insert(appName + QLatin1Char('/') + section + QLatin1Char('/') + key, value);
}

void FakeEventPump::yield()
{
    ++yields;
    // The real event loop turns only when processEvents is set, and it turns before onYield runs.
    if (processEvents)
        QCoreApplication::processEvents();
    if (onYield)
        onYield();
}

double FakeRandomSource::next()
{
    if (draws.empty())
        return 0.5;
    const double v = draws.front();
    draws.pop_front();
    return v;
}

SpaceReading FakeFreeSpace::read(const QString&)
{
    ++reads;
    // byRead is given the count that includes this read, so the first read passes 1.
    if (byRead)
        return byRead(reads);
    return reading;
}

namespace {
class FakeChildProcess : public ChildProcess {
public:
    explicit FakeChildProcess(FakeProcessLauncher& owner) : m_owner(owner)
    {
        // Creating a process clears these three fields, so they describe only what was set on the
        // newest process; lastFileSizeLimit is not cleared and keeps its earlier value until it is
        // set again.
        m_owner.lastWorkingDirectory.clear();
        m_owner.lastErrorOutput.clear();
        m_owner.lastStandardOutput.clear();
    }
    void setWorkingDirectory(const QString& folder) override { m_owner.lastWorkingDirectory = folder; }
    void setErrorOutput(const QString& file) override { m_owner.lastErrorOutput = file; }
    void setStandardOutput(const QString& file) override { m_owner.lastStandardOutput = file; }
    void setFileSizeLimit(uint64_t bytes) override { m_owner.lastFileSizeLimit = bytes; }
    int endingSignal() const override { return m_owner.endingSignal; }
    void start(const QString& program, const QStringList& arguments) override
    {
        ++m_owner.starts;
        m_owner.lastProgram = program;
        m_owner.lastArguments = arguments;
        // onStart runs and the start is counted before the scripted failure, so a failed start
        // still shows in starts, lastProgram and lastArguments; m_left is set only when the start
        // succeeds.
        if (m_owner.onStart)
            m_owner.onStart(program, arguments);
        if (m_owner.startErrorNumber != 0)
            throw PlatformError(QStringLiteral("Cannot start %1").arg(program), m_owner.startErrorNumber);
        m_left = m_owner.pollsUntilFinished;
    }
    // The handler is dropped: the process never announces its end, and only hasFinished polls find
    // it.
    void setFinishedHandler(std::function<void()>) override {}
    // Each poll counts m_left down. With pollsUntilFinished = 3 the polls return false, false,
    // true; with 0, the first poll returns true.
    bool hasFinished() override
    {
        ++m_owner.polls;
        ++m_polls;
        if (m_owner.onPoll)
            m_owner.onPoll(m_polls);
        if (m_left > 0)
            --m_left;
        return m_left == 0;
    }
    int exitCode() const override { return m_owner.exitCode; }
    void kill() override
    {
        ++m_owner.kills;
        // After a kill, the next poll finds the process ended.
        m_left = 0;
    }

private:
    FakeProcessLauncher& m_owner;
    int m_left = 0;
    int m_polls = 0;
};
} // namespace

std::unique_ptr<ChildProcess> FakeProcessLauncher::create()
{
    return std::make_unique<FakeChildProcess>(*this);
}

bool FakeSession::fileExists(const QString& path) const
{
    // onFileExists, when set, replaces the real file-system check.
    return onFileExists ? onFileExists(path) : fs::exists(path);
}

QString scratchOf(const FakeProcessLauncher& launcher, const QStringList& arguments)
{
    for (const QString& a : arguments)
        if (a.startsWith(QLatin1String("-o")))
            return launcher.lastWorkingDirectory + QLatin1Char('/') + a.mid(2, a.size() - 3);
    return QString();
}

QByteArray FakeResourceStore::load(CarriedFile file)
{
    // A file that was never put into blocks throws PlatformError instead of loading as empty
    // bytes.
    if (!blocks.contains(file))
        throw PlatformError(QStringLiteral("The program carries no such file"));
    return blocks.value(file);
}

FakePlatform::FakePlatform()
{
    // The scripted archiver extracts one archive per start: the window's
    // runs start one per archive, as with the setting off.
    settings.values.insert(QStringLiteral("Harrowdel/Corvane/BatchExtraction"), QStringLiteral("0"));
    m_platform.messageBox = &messageBox;
    m_platform.dialogs = &dialogs;
    // The program gets the retrying wrapper, so a test that sets clipboard.failuresLeft sees the
    // retries through clipboard's call counts.
    m_platform.clipboard = &retryingClipboard;
    m_platform.settings = &settings;
    m_platform.shell = &shell;
    m_platform.pump = &pump;
    m_platform.random = &random;
    m_platform.processes = &processes;
    m_platform.freeSpace = &freeSpace;
    m_platform.resources = &resources;
    m_platform.session = &session;
    m_platform.assistiveTechnology = &assistiveTechnology;
    // programFolder is the test executable's own folder.
    m_platform.programFolder = QCoreApplication::applicationDirPath();
}

} // namespace corvane
