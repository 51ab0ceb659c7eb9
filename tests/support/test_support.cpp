/*
 * Collects file, environment and process helpers for tests: it reads, writes and lists files, runs
 * Python to build zip archives, polls a ChildProcess against a time limit, and reads list and
 * store rows in order. TemporaryTemp and EnvironmentValue change an environment variable for their
 * lifetime and restore it when destroyed. TestFolder removes its folder when destroyed, after
 * first detaching the tmpfs mounts it made inside, newest first.
 */
#include "test_support.h"

#include "core/archive_list/archive_list_model.h"
#include "core/results/results_store.h"
#include "platform/child_process.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <ftw.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace corvane {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // An unreadable file reads as "<unreadable>", so a comparison fails with visible text rather
    // than matching empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void writeTestFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first; if the file cannot be opened, qFatal stops the whole test
    // run.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write test file %s", qPrintable(path));
    f.write(bytes);
}

QString builtProgramFolder()
{
    // CORVANE_PROGRAM_DIR, when set and non-empty, takes the place of the test executable's own
    // folder.
    const QByteArray dir = qgetenv("CORVANE_PROGRAM_DIR");
    return dir.isEmpty() ? QCoreApplication::applicationDirPath() : QString::fromLocal8Bit(dir);
}

int runPython(const QString& script, const QStringList& arguments)
{
    QProcess p;
    // The script's output goes straight to the test's own output. A run longer than 120 seconds,
    // or one that ends by a crash, gives -1.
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
    // Polls every 5 ms while the test's events keep running, and gives false if the process is
    // still running once ms have passed.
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
    // Rows are numbered from 1 through count().
    for (int i = 1; i <= list.count(); ++i)
        out << list.textAt(i);
    return out;
}

QStringList prefixed(const QString& folder, const QStringList& relative)
{
    QStringList out;
    for (const QString& r : relative)
        out << folder + QLatin1Char('/') + r;
    return out;
}

QStringList rowsOf(const ResultsStore& results)
{
    QStringList out;
    for (int i = 1; i <= results.count(); ++i)
        out << results.textAt(i);
    return out;
}

QString placeOthersCanPass()
{
    // Tries the system temporary folder, then /var/tmp, then /tmp. It returns the first whose
    // every folder up to "/" is a directory others may pass through (execute bit for others), or
    // an empty string if none qualifies.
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
    // Paths stay as native bytes, so names that are not valid text are removed too. FTW_DEPTH
    // removes children before their folder, FTW_PHYS does not follow symbolic links, and the walk
    // holds at most 16 descriptors.
    const std::string path = encodeNativePath(root);
    ::nftw(
        path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

TemporaryTemp::TemporaryTemp() : m_old(qgetenv("TEMP"))
{
    // TEMP points at this object's own folder until the destructor sets the old value back.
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

EnvironmentValue::EnvironmentValue(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    // A null value unsets the variable. m_had records whether it existed, so the destructor either
    // restores the old value or unsets it again.
    if (value.isNull())
        qunsetenv(m_name);
    else
        qputenv(m_name, value);
}

EnvironmentValue::EnvironmentValue(const char* name, const QString& value)
    : EnvironmentValue(name, value.isNull() ? QByteArray() : QFile::encodeName(value))
{
}

EnvironmentValue::~EnvironmentValue()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

TestFolder::~TestFolder()
{
    // Mounts are detached newest first, so one mounted inside another goes first, and MNT_DETACH
    // lets the unmount go through while the mount is still in use. Removal errors are swallowed so
    // the destructor does not throw.
    for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
        ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
    try {
        fs::removeTree(m_dir.path());
    } catch (const PlatformError&) {
    }
}

bool TestFolder::mountNoexecTmpfs(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return false;
    // Mounts a 16 MB, owner-only tmpfs that allows no executables, set-user-ID files or device
    // files. A failed mount returns false and is not recorded.
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOEXEC | MS_NOSUID | MS_NODEV,
                "size=16m,mode=0700") != 0)
        return false;
    m_mounts << folder;
    return true;
}

bool writeZip(const QString& path, const QList<ZipEntry>& entries)
{
    // The zip path comes first, then each entry's name and text; the script pairs them up and
    // writes each entry deflated.
    QStringList arguments{path};
    for (const ZipEntry& entry : entries)
        arguments << entry.name << entry.text;
    return runPython(QStringLiteral("import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                    "    for name, text in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                                    "        z.writestr(name, text)\n"),
                     arguments) == 0;
}

bool writeSlowZip(const QString& path)
{
    // Writes one zip64 entry of 300 zero-filled MiB chunks (about 300 MiB uncompressed), which
    // compresses small but takes the archiver a while to extract.
    return runPython(QStringLiteral("import sys, zipfile\n"
                                    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                    "    with z.open('zeros.bin', 'w', force_zip64=True) as f:\n"
                                    "        chunk = bytes(1 << 20)\n"
                                    "        for _ in range(300):\n"
                                    "            f.write(chunk)\n"),
                     {path}) == 0;
}

} // namespace corvane
