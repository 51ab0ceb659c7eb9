#include "archive_list/archive_drop.h"

#include "archive_list/add_folder.h"
#include "archive_list/archive_list_model.h"
#include "archive_list/folder_scan.h"
#include "archive_list/path_cleanup.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/platform.h"
#include "platform/platform_error.h"

#include <QMimeData>
#include <QUrl>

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

void appendDroppedPath(Platform& platform, ArchiveListModel& list, const QString& path)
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

    QStringList folders = startFolderList(path);
    FolderListings listings(QStringLiteral("*.*"));
    GetSubDirectories2016(platform, folders, true, CodePage::Locale, &listings);
    for (const QString& folderEntry : folders) {
        platform.pump->yield();
        const QString folder = withoutTrailingSeparator(folderEntry);
        std::vector<fs::Entry> found;
        try {
            found = listings.take(folderEntry);
        } catch (const PlatformError&) {
            continue; // gone since the search
        }
        QStringList batch;
        for (const fs::Entry& entry : found) {
            if (entry.name.startsWith(QLatin1Char('~')))
                continue;
            const QString file = folder + QLatin1Char('/') + entry.name;
            try {
                if (isAddableEntry(file, entry))
                    batch.append(RemoveDoubleBackslashes(file));
            } catch (const PlatformError&) {
                // vanished between the listing and the test
            }
        }
        list.appendMany(batch);
    }
}
