#include "test_support.h"

#include "core/archive_list/archive_list_model.h"
#include "platform/child_process.h"
#include "platform/native_path.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <ftw.h>
#include <sys/stat.h>

namespace corvane {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void writeTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write test file %s", qPrintable(path));
    f.write(bytes);
}

QString builtProgramFolder()
{
    const QByteArray dir = qgetenv("CORVANE_PROGRAM_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

int runPython(const QString& script, const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!p.waitForFinished(120000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool waitForExit(ChildProcess& process, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!process.hasFinished()) {
        if (clock.elapsed() >= ms)
            return false;
        QTest::qWait(5);
    }
    return true;
}

QStringList archiveEntries(const ArchiveListModel& list)
{
    QStringList out;
    for (int i = 1; i <= list.count(); ++i)
        out << list.textAt(i);
    return out;
}

QStringList archiveEntries(MainWindow& form)
{
    return archiveEntries(form.archiveList());
}

QString placeOthersCanPass()
{
    for (const QString& place : {QDir::tempPath(), QStringLiteral("/var/tmp"), QStringLiteral("/tmp")}) {
        QString at = QFileInfo(place).canonicalFilePath();
        bool passes = !at.isEmpty();
        for (; passes; at = QFileInfo(at).path()) {
            struct stat st {};
            passes =
                ::stat(QFile::encodeName(at).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_IXOTH);
            if (at == QLatin1String("/"))
                break;
        }
        if (passes)
            return QFileInfo(place).canonicalFilePath();
    }
    return {};
}

void removeTreeByBytes(const QString& root)
{
    const std::string path = encodeNativePath(root);
    ::nftw(
        path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

TemporaryTemp::TemporaryTemp() : m_old(qgetenv("TEMP"))
{
    qputenv("TEMP", QFile::encodeName(m_dir.path()));
}

TemporaryTemp::~TemporaryTemp()
{
    qputenv("TEMP", m_old);
}

QStringList TemporaryTemp::entries() const
{
    return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

} // namespace corvane
