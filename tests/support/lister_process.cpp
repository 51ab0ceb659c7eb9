/*
 * Runs the command-line lister as a child process with TEMP pointed at a test's folder, and
 * provides ListerFolder to make that folder. runLister and runListerWithInput share one wait: it
 * kills a lister that outlasts its timeout, then collects the exit status and both outputs.
 * linesEndedBy splits such output into lines.
 */
#include "lister_process.h"

#include "platform/native_path.h"
#include "process_watch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

namespace corvane {

// m_temp is built from m_folder, so m_folder must stay declared before m_temp. This process's TEMP
// is changed only when both folders were made.
ListerFolder::ListerFolder(Temp scope) : m_temp(m_folder.filePath(QStringLiteral("temp")))
{
    m_made = m_folder.isValid() && QDir().mkpath(m_temp);
    if (m_made && scope == Temp::ThisProcessToo)
        m_ownTemp.emplace("TEMP", m_temp);
}

QStringList ListerFolder::leftInTemp() const
{
    return entriesOf(m_temp);
}

namespace {

QProcessEnvironment environmentWithTemp(const QString& temp)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), temp);
    return env;
}

// Waits for the started lister's end (killing it after timeoutMs) and takes
// what it printed.
ListerRun waitForLister(QProcess& p, int timeoutMs)
{
    ListerRun r;
    r.ended = p.waitForFinished(timeoutMs);
    // A lister past its timeout is killed and given up to 30 seconds to go before its output is
    // read; a crash or a kill gives status -1.
    if (!r.ended) {
        p.kill();
        p.waitForFinished(30000);
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

ListerRun runLister(const QString& program, const QStringList& arguments, const QString& temp, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(environmentWithTemp(temp));
    p.start(program, arguments);
    // A lister that does not start within 30 seconds yields a default ListerRun: not ended, status
    // -1, no output.
    if (!p.waitForStarted(30000))
        return ListerRun();
    return waitForLister(p, timeoutMs);
}

ListerRun runListerWithInput(const QString& program, const QStringList& arguments, const QString& temp,
                             const QByteArray& input, const QList<int>& closedDescriptors, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(environmentWithTemp(temp));
    if (!closedDescriptors.isEmpty()) {
        // The modifier runs in the child after fork and before exec, so the listed descriptors are
        // closed only in the lister.
        p.setChildProcessModifier([closedDescriptors] {
            for (const int fd : closedDescriptors)
                ::close(fd);
        });
    }
    p.start(program, arguments);
    if (!p.waitForStarted(30000))
        return ListerRun();
    p.write(input);
    // Closing the write channel lets the lister see the end of its input.
    p.closeWriteChannel();
    return waitForLister(p, timeoutMs);
}

QByteArray bytesOf(const QString& path)
{
    return QByteArray::fromStdString(encodeNativePath(path));
}

QList<QByteArray> linesEndedBy(const QByteArray& text, const QByteArray& end)
{
    QList<QByteArray> lines;
    qsizetype from = 0;
    // For example, "a\nb\n" split on "\n" gives "a" and "b", while "a\nb" gives "a" followed by
    // the marker entry.
    for (qsizetype at; (at = text.indexOf(end, from)) >= 0; from = at + end.size())
        lines << text.mid(from, at - from);
    if (from != text.size())
        lines << "<no line end after the last line>";
    return lines;
}

} // namespace corvane
