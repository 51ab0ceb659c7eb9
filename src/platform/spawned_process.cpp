#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/system_services.h"
#include "platform/unique_fd.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <vector>

extern char** environ;

namespace corvane {

namespace {

// The children that are running now, for endAllChildProcesses.
std::set<pid_t>& runningChildren()
{
    static std::set<pid_t> pids;
    return pids;
}

// A child program started with posix_spawn. Every path and argument goes to
// the system as the exact bytes of the name it stands for (see
// native_path.h), so a temporary folder or an archive whose name is not
// valid UTF-8 still works. The end of the process is seen through a process
// file descriptor, so a wait ends the moment the process does.
class SpawnedChildProcess : public ChildProcess {
public:
    ~SpawnedChildProcess() override
    {
        m_notifier.reset();
        kill();
    }

    void setWorkingDirectory(const QString& folder) override { m_workingDirectory = folder; }

    void start(const QString& program, const QStringList& arguments) override
    {
        const std::string native = encodeNativePath(program);
        struct stat st {};
        if (::stat(native.c_str(), &st) != 0)
            throw PlatformError(QStringLiteral("File not found: %1").arg(program), PlatformError::FileNotFound);
        if (!S_ISREG(st.st_mode) || ::access(native.c_str(), X_OK) != 0)
            throw PlatformError(QStringLiteral("Permission denied: %1").arg(program), PlatformError::PermissionDenied);

        std::vector<std::string> args;
        args.reserve(static_cast<size_t>(arguments.size()) + 1);
        args.push_back(native);
        for (const QString& a : arguments)
            args.push_back(encodeNativePath(a));
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string folder = encodeNativePath(m_workingDirectory);
        if (!m_workingDirectory.isEmpty())
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The child starts with default signal handling and no blocked signals.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        const int err = ::posix_spawn(&pid, native.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (err != 0) {
            PlatformError e = PlatformError::fromErrno(err, program);
            throw PlatformError(e.description(),
                                err == ENOENT ? PlatformError::FileNotFound : PlatformError::PermissionDenied);
        }
        m_pid = pid;
        m_running = true;
        runningChildren().insert(pid);
        m_pidfd.reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
        if (m_pidfd.isValid() && m_onFinished) {
            // The descriptor turns readable when the process ends. The
            // handler runs from a queued call that dies with the notifier, so
            // it may safely start the next process or drop this one.
            m_notifier = std::make_unique<QSocketNotifier>(m_pidfd.get(), QSocketNotifier::Read);
            QSocketNotifier* notifier = m_notifier.get();
            QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this, notifier] {
                notifier->setEnabled(false);
                QMetaObject::invokeMethod(
                    notifier,
                    [this] {
                        if (reap() && m_onFinished)
                            m_onFinished();
                    },
                    Qt::QueuedConnection);
            });
        }
    }

    void setFinishedHandler(std::function<void()> handler) override { m_onFinished = std::move(handler); }

    bool hasFinished() override { return reap(); }

    int exitCode() const override { return m_exitCode; }

    void kill() override
    {
        if (!m_running)
            return;
        ::kill(m_pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        finish(status);
    }

private:
    // Collects the process if it has ended; true when it has.
    bool reap()
    {
        if (!m_running)
            return true;
        int status = 0;
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            finish(status);
            return true;
        }
        if (r < 0 && errno == ECHILD) { // collected elsewhere: it is gone
            runningChildren().erase(m_pid);
            m_running = false;
            return true;
        }
        return false;
    }

    void finish(int status)
    {
        runningChildren().erase(m_pid);
        m_running = false;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
    }

    QString m_workingDirectory;
    std::function<void()> m_onFinished;
    std::unique_ptr<QSocketNotifier> m_notifier;
    pid_t m_pid = -1;
    UniqueFd m_pidfd;
    bool m_running = false;
    int m_exitCode = 0;
};

} // namespace

std::unique_ptr<ChildProcess> SpawnedProcessLauncher::create()
{
    return std::make_unique<SpawnedChildProcess>();
}

void endAllChildProcesses()
{
    for (const pid_t pid : runningChildren())
        ::kill(pid, SIGKILL);
}

} // namespace corvane
