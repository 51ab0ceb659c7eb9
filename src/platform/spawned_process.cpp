#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/system_services.h"
#include "platform/unique_fd.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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

// Opens a file for the child's standard streams, at a descriptor above 2 so
// that placing one stream can never overwrite the source of another. The
// descriptor closes on exec; the child's copies on 0, 1 and 2 do not.
UniqueFd openForChild(const char* path, int flags, mode_t mode = 0)
{
    UniqueFd fd(::open(path, flags | O_CLOEXEC, mode));
    if (fd.isValid() && fd.get() <= 2)
        fd.reset(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3)); // the low one closes in reset
    return fd;
}

// What the child needs, prepared by the parent: the child runs in the
// parent's memory while the parent waits, and may only make system calls
// that are safe there (no allocation, no locks).
struct ChildSetup {
    const char* program = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    const char* folder = nullptr; // none: the parent's
    int input = -1;               // for 0, 1 and 2; all above 2
    int output = -1;
    int errorOutput = -1;
    int reportPipe = -1; // write end: the step that failed and its errno
    pid_t parent = 0;
    rlim_t fileSizeLimit = 0; // 0: the parent's
};

// Steps of the child's start whose failure the parent reports.
enum ChildStep : int { ChildSetUp = 1, ChildFolder = 2, ChildExec = 3 };

struct ChildFailure {
    int step = 0;
    int error = 0;
};

[[noreturn]] void childFails(const ChildSetup& s, int step)
{
    const ChildFailure failure{step, errno};
    [[maybe_unused]] const ssize_t n = ::write(s.reportPipe, &failure, sizeof failure);
    ::_exit(127);
}

// Places a descriptor on a standard stream and keeps it open across exec.
bool placeStream(int from, int to)
{
    return ::dup2(from, to) == to;
}

// The child side of the start, on its own stack in the parent's memory.
// Every signal is blocked on entry (the parent blocked them before the
// clone), so no handler of the parent can run here before the default
// dispositions are in place.
int childMain(void* argument)
{
    const ChildSetup& s = *static_cast<const ChildSetup*>(argument);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &byDefault, nullptr); // the C library's own signals refuse; that is fine
    }
    // The system kills the child when the thread that started it ends, so
    // an archiver never goes on filling the disk after a SIGKILL of its
    // parent. A parent already gone before this took effect is caught by
    // its pid: the child was handed to another process meanwhile.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        childFails(s, ChildSetUp);
    if (::getppid() != s.parent)
        ::_exit(127);
    if (!placeStream(s.input, 0) || !placeStream(s.output, 1) || !placeStream(s.errorOutput, 2))
        childFails(s, ChildSetUp);
    if (s.folder && ::chdir(s.folder) != 0)
        childFails(s, ChildFolder);
    if (s.fileSizeLimit > 0) {
        const struct rlimit limit {
            s.fileSizeLimit, s.fileSizeLimit
        };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            childFails(s, ChildSetUp);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(s.program, s.argv, s.envp);
    childFails(s, ChildExec);
}

// A stack for the child of one start.
class ChildStack {
public:
    static constexpr size_t Size = 256 * 1024;
    ChildStack()
        : m_base(::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE,
                        -1, 0))
    {
    }
    ~ChildStack()
    {
        if (isValid())
            ::munmap(m_base, Size);
    }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;
    bool isValid() const { return m_base != MAP_FAILED; }
    void* top() const { return static_cast<char*>(m_base) + Size; } // stacks grow down

private:
    void* m_base;
};

// A child program started with clone(CLONE_VM | CLONE_VFORK) and execve, as
// posix_spawn starts one, with one step more in the child: it asks the
// system to kill it when its parent dies. Every path and argument goes to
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

    void setErrorOutput(const QString& file) override { m_errorOutput = file; }
    void setStandardOutput(const QString& file) override { m_standardOutput = file; }
    void setFileSizeLimit(uint64_t bytes) override { m_fileSizeLimit = bytes; }
    int endingSignal() const override { return m_endingSignal; }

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
        const std::string folder = encodeNativePath(m_workingDirectory);

        const UniqueFd input = openForChild("/dev/null", O_RDONLY);
        const UniqueFd output = openForChild("/dev/null", O_WRONLY);
        if (!input.isValid() || !output.isValid())
            throw PlatformError::fromErrno(errno, QStringLiteral("/dev/null"));
        UniqueFd errorFile;
        if (!m_errorOutput.isEmpty())
            errorFile = openOutputFile(m_errorOutput);
        UniqueFd outputFile;
        if (!m_standardOutput.isEmpty())
            outputFile = openOutputFile(m_standardOutput);
        int pipeEnds[2] = {-1, -1};
        if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
            throw PlatformError::fromErrno(errno, program);
        UniqueFd reportRead(pipeEnds[0]);
        UniqueFd reportWrite(::fcntl(pipeEnds[1], F_DUPFD_CLOEXEC, 3));
        ::close(pipeEnds[1]);
        const ChildStack stack;
        if (!reportWrite.isValid() || !stack.isValid())
            throw PlatformError::fromErrno(errno, program);

        ChildSetup setup;
        setup.program = native.c_str();
        setup.argv = argv.data();
        setup.envp = environ;
        setup.folder = m_workingDirectory.isEmpty() ? nullptr : folder.c_str();
        setup.input = input.get();
        setup.output = outputFile.isValid() ? outputFile.get() : output.get();
        setup.errorOutput = errorFile.isValid() ? errorFile.get() : output.get();
        setup.reportPipe = reportWrite.get();
        setup.parent = ::getpid();
        setup.fileSizeLimit = static_cast<rlim_t>(m_fileSizeLimit);

        // Every signal stays blocked in this thread until the child has
        // gone its own way (exec or exit): a handler must never run in the
        // child while it shares this memory.
        sigset_t all;
        sigset_t saved;
        sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &saved);
        const pid_t pid = ::clone(childMain, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
        const int cloneError = errno;
        ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        if (pid < 0)
            throw PlatformError::fromErrno(cloneError, program);

        // The child has run its exec or ended by now; the pipe carries its
        // failure, or nothing when the exec closed it.
        reportWrite.reset();
        ChildFailure failure;
        ssize_t got;
        while ((got = ::read(reportRead.get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
        }
        if (got == static_cast<ssize_t>(sizeof failure)) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            const QString what = failure.step == ChildFolder ? m_workingDirectory : program;
            const PlatformError e = PlatformError::fromErrno(failure.error, what);
            throw PlatformError(e.description(), failure.error == ENOENT ? PlatformError::FileNotFound
                                                                         : PlatformError::PermissionDenied);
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
    // A file for the child's standard output or error: made new with owner-only
    // permissions or emptied, never through a link, and only a plain file
    // (a pipe planted there must not block the start).
    static UniqueFd openOutputFile(const QString& file)
    {
        const std::string path = encodeNativePath(file);
        UniqueFd fd = openForChild(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (!fd.isValid())
            throw PlatformError::fromErrno(errno, file);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            throw PlatformError::fromErrno(errno, file);
        if (!S_ISREG(st.st_mode))
            throw PlatformError(QStringLiteral("Not a regular file: %1").arg(file), PlatformError::PermissionDenied);
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        return fd;
    }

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
        m_endingSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

    QString m_workingDirectory;
    QString m_errorOutput;
    QString m_standardOutput;
    uint64_t m_fileSizeLimit = 0;
    int m_endingSignal = 0;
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
