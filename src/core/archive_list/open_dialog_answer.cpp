/*
 * Measures the answer string a chosen set of paths would fill and turns the paths into
 * archive-list entries, both built on folderOf and nameOf, which split a path at its last
 * separator.
 */
#include "core/archive_list/open_dialog_answer.h"

#include "core/archive_list/path_cleanup.h"

namespace corvane {

QString folderOf(const QString& path, QChar separator)
{
    const qsizetype cut = path.lastIndexOf(separator);
    if (cut < 0)
        return QString();
    // A file in the root: the folder keeps its separator.
    return cut == 0 ? QString(separator) : path.left(cut);
}

QString nameOf(const QString& path, QChar separator)
{
    const qsizetype cut = path.lastIndexOf(separator);
    return cut < 0 ? path : path.mid(cut + 1);
}

qsizetype openDialogAnswerLength(const QStringList& paths, QChar separator)
{
    if (paths.isEmpty())
        return 0;
    if (paths.size() == 1)
        return paths.first().size() + 1;
    // Only the first path's folder is counted: for "/a/x.zip" and "/a/yy.zip", 3 + 6 + 7 gives 16.
    qsizetype length = folderOf(paths.first(), separator).size() + 1;
    for (const QString& p : paths)
        length += nameOf(p, separator).size() + 1;
    return length;
}

bool openDialogAnswerFits(const QStringList& paths, QChar separator)
{
    return openDialogAnswerLength(paths, separator) <= OpenDialogBufferSize;
}

QStringList openDialogEntries(const QStringList& paths, QChar separator)
{
    if (paths.size() == 1)
        return paths;
    QStringList entries;
    entries.reserve(paths.size());
    for (const QString& p : paths) {
        const qsizetype cut = p.lastIndexOf(separator);
        if (cut < 0) {
            entries.append(p); // no folder part to join
            continue;
        }
        // A file in the root gives "/" + "/" + "x.zip", which the merge turns back into "/x.zip".
        entries.append(mergeDoubledSeparators(folderOf(p, separator) + separator + nameOf(p, separator), separator));
    }
    return entries;
}

} // namespace corvane
