#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace corvane {

// One child program started from an argument vector: no shell, no re-split
// command line, standard input the null device, its output discarded (or
// written to files given before the start). The
// child never outlives the process that started it: the system ends it when
// that process ends in any way, a SIGKILL included.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    // The folder the program starts in (before start; none: the caller's).
    virtual void setWorkingDirectory(const QString& folder) = 0;
    // The file that receives the program's standard error (before start;
    // none: discarded). It is created with owner-only permissions, or
    // emptied when it is there, never through a symbolic link.
    virtual void setErrorOutput(const QString& file) = 0;
    // The file that receives the program's standard output, made the same
    // way (before start; none: discarded).
    virtual void setStandardOutput(const QString& file) = 0;
    // The largest file the program may write, in bytes (before start; 0: no
    // limit of its own). A write beyond it ends the program with SIGXFSZ.
    virtual void setFileSizeLimit(uint64_t bytes) = 0;
    // Throws PlatformError with number 53 when the program is missing and 70
    // when it cannot be run.
    virtual void start(const QString& program, const QStringList& arguments) = 0;
    // Called once, from the event loop, soon after the process has ended
    // (set before start). Nothing blocks while the process runs.
    virtual void setFinishedHandler(std::function<void()> handler) = 0;
    // Collects the process if it has ended, without waiting. True once it
    // has ended (or was never started).
    virtual bool hasFinished() = 0;
    virtual int exitCode() const = 0;
    // The signal that ended the process, or 0 when it exited by itself.
    virtual int endingSignal() const = 0;
    // Ends the process at once.
    virtual void kill() = 0;
};

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    virtual std::unique_ptr<ChildProcess> create() = 0;
};

// Ends every child program still running (the window is closing and the
// process is about to end at once: an archiver must not go on by itself).
void endAllChildProcesses();

} // namespace corvane
