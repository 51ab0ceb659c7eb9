#include "lister_process.h"

#include "platform/native_path.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace corvane {

ListerRun runLister(const QString& program, const QStringList& arguments, const QString& temp, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), temp);
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    ListerRun r;
    if (!p.waitForStarted(30000))
        return r;
    r.ended = p.waitForFinished(timeoutMs);
    if (!r.ended) {
        p.kill();
        p.waitForFinished(30000);
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

QByteArray bytesOf(const QString& path)
{
    return QByteArray::fromStdString(encodeNativePath(path));
}

} // namespace corvane
