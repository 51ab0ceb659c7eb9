#include "core/archive_list/dropped_paths.h"

#include "core/archive_list/addable_files.h"
#include "core/archive_list/archive_list_model.h"
#include "core/archive_list/path_cleanup.h"
#include "core/folder_tree/folder_search.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform_error.h"

#include <QMimeData>
#include <QUrl>

namespace corvane {

QStringList droppedFilePaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString host = url.host();
        if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
            continue; // a file on another machine
        // The path's bytes as the file manager sent them, so a name that is
        // not valid UTF-8 still names the same file.
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (bytes.isEmpty())
            continue;
        paths.append(decodeNativePath(bytes.toStdString()));
    }
    return paths;
}

void appendDroppedPath(ArchiveListModel& list, const QString& path, EventPump& pump, ErrorSink& errors)
{
    // A folder when something is there and it carries the folder bit (a
    // dropped link to a folder is followed: the user chose it).
    if (!fs::exists(path))
        return;
    int attrs = 0;
    try {
        attrs = fs::attributes(path);
    } catch (const PlatformError&) {
        return;
    }
    if ((attrs & fs::Directory) == 0) {
        list.append(path); // a plain file goes in as dropped
        return;
    }

    FolderTree tree = searchFolderTree(path, QStringLiteral("*.*"), pump, errors);
    visitFoundFiles(
        tree, pump,
        [&](const QString& folder, const std::vector<fs::Entry>& files) {
            QStringList batch;
            for (const fs::Entry& entry : files) {
                const QString file = folder + QLatin1Char('/') + entry.name;
                try {
                    if (isAddableEntry(file, entry))
                        batch.append(mergeDoubledSeparators(file));
                } catch (const PlatformError&) {
                    // vanished between the listing and the test
                }
            }
            list.appendMany(batch);
        },
        [] {}); // a folder gone since the search is skipped
}

} // namespace corvane
