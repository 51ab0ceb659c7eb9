/*
 * Runs an external program as a child process through QProcess, behind the ChildProcess interface.
 * start() first checks that the program is an executable regular file, then launches it with all
 * three standard streams tied to the null device and blocks until it is running. Launch failures
 * become PlatformError with FileNotFound or PermissionDenied. waitForFinished() runs a local event
 * loop until the child ends, reports an error, or the timer expires. kill() and the destructor
 * both stop a running child and wait up to 5000 ms for it.
 */
#include "platform/native_path.h"
#include "platform/platform_error.h"
#include "platform/qt_platform.h"

#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class QtChildProcess : public ChildProcess {
public:
    // A child still running when this object goes away is killed, so it does not outlive its
    // owner.
    ~QtChildProcess() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void setWorkingDirectory(const QString& folder) override { m_process.setWorkingDirectory(folder); }

    void start(const QString& program, const QStringList& arguments) override
    {
        const std::string native = encodeNativePath(program);
        // stat follows links, and any failure here is reported as FileNotFound, whatever errno
        // says.
        struct stat st {};
        if (::stat(native.c_str(), &st) != 0)
            throw PlatformError(QStringLiteral("File not found: %1").arg(program), PlatformError::FileNotFound);
        // A folder, or a file this user may not execute, counts as PermissionDenied.
        if (!S_ISREG(st.st_mode) || ::access(native.c_str(), X_OK) != 0)
            throw PlatformError(QStringLiteral("Permission denied: %1").arg(program), PlatformError::PermissionDenied);
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QIODevice::ReadOnly);
        // -1 waits with no time limit. A failed start counts as FileNotFound only when the file is
        // gone by now; any other failure counts as PermissionDenied.
        if (!m_process.waitForStarted(-1)) {
            const bool missing = m_process.error() == QProcess::FailedToStart && !QFile::exists(program);
            throw PlatformError(m_process.errorString(),
                                missing ? PlatformError::FileNotFound : PlatformError::PermissionDenied);
        }
    }

    bool waitForFinished(int ms) override
    {
        if (m_process.state() == QProcess::NotRunning)
            return true;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        // The timer and both process signals quit the loop, and whichever comes first ends the
        // wait.
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&m_process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        timer.start(ms);
        if (m_process.state() != QProcess::NotRunning)
            loop.exec();
        // This is true only when the child has stopped; a timeout, or an error while it still
        // runs, gives false.
        return m_process.state() == QProcess::NotRunning;
    }

    int exitCode() const override { return m_process.exitCode(); }

    void kill() override
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
};

} // namespace

// Each call returns a new child that has not been started.
std::unique_ptr<ChildProcess> QtProcessLauncher::create() { return std::make_unique<QtChildProcess>(); }
