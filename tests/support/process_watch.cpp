/*
 * Finds live 7z processes tied to a folder by reading /proc, and lists a folder's entries, so
 * tests can check what a listing left behind.
 */
#include "process_watch.h"

#include "platform/native_path.h"

#include <QDir>
#include <QFile>

namespace corvane {

namespace {

// A /proc file's bytes, or nothing when the process has gone meanwhile.
QByteArray procFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QList<pid_t> archiversInside(const QString& folder)
{
    // The folder is compared as native bytes with a trailing slash, so "/t/ab" does not count as
    // inside "/t/a".
    const QByteArray inside = QByteArray::fromStdString(encodeNativePath(folder)) + '/';
    QList<pid_t> found;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = name.toInt(&isPid);
        if (!isPid)
            continue;
        const QString proc = QStringLiteral("/proc/") + name;
        const QList<QByteArray> argv = procFile(proc + QStringLiteral("/cmdline")).split('\0');
        if (argv.isEmpty() || !(argv.first() == "7z" || argv.first().endsWith("/7z")))
            continue;
        const QByteArray stat = procFile(proc + QStringLiteral("/stat"));
        // The state letter follows the ") " that closes the command name. Searching from the last
        // ')' stops a name that contains ')' from misleading it; 'Z' marks a zombie.
        if (stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z")
            continue;
        // A process counts when its working folder, any argument, or an "-o" argument lies inside
        // the folder.
        bool mentions =
            (QFile::encodeName(QFile::symLinkTarget(proc + QStringLiteral("/cwd"))) + '/').startsWith(inside);
        for (const QByteArray& a : argv)
            mentions = mentions || a.startsWith(inside) || a.contains("-o" + inside);
        if (mentions)
            found << pid;
    }
    return found;
}

} // namespace corvane
