// The archive list's commands: adding by file dialog, by folder tree and by
// drop, removal, clearing, and the item click that arms the reorder drag.
#include "app/form1.h"

#include "app/procedure_error.h"
#include "app/settings.h"
#include "archive_list/add_folder.h"
#include "archive_list/archive_drop.h"
#include "archive_list/folder_scan.h"
#include "archive_list/open_dialog_answer.h"
#include "archive_list/path_cleanup.h"
#include "platform/event_pump.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/platform_error.h"
#include "platform/user_dialogs.h"

#include <QAbstractItemView>
#include <QTreeView>

namespace {

const QString AddFilesLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton1_Click ");
const QString AddFolderLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton4_Click ");
const QString ClearListLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton5_Click ");

const QString AddFilesTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
const QString ZipFilter = QStringLiteral("Zip Files (*.zip)");
const QString TooManyFilesText =
    QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");

} // namespace

void Form1::PushButton1_Click()
{
    Procedure p(*m_platform.messageBox, AddFilesLocation);
    // The dialog asks with an empty name field, several files allowed, no
    // default suffix and the one filter; cancel answers an empty list.
    QStringList chosen;
    try {
        chosen = m_platform.dialogs->openFiles(AddFilesTitle, ZipFilter);
        if (!openDialogAnswerFits(chosen))
            throw PlatformError(QStringLiteral("The file name buffer is too small"), OpenDialogBufferTooSmall);
    } catch (const PlatformError& e) {
        if (e.number() == OpenDialogBufferTooSmall) {
            m_platform.messageBox->show(TooManyFilesText, QString(), MessageBox::NoIcon, MessageBox::OkOnly,
                                        MessageBox::Ok);
            return;
        }
        p.report(108, std::current_exception());
    } catch (...) {
        p.report(108, std::current_exception());
    }
    if (p.test(110, [&] { return chosen.isEmpty(); }))
        return;
    // One file goes in as chosen; several as folder + "/" + name, cleaned.
    const QStringList entries = p.value(112, QStringList(), [&] { return openDialogEntries(chosen); });
    p.run(114, [&] { m_archiveList->appendMany(entries); });
}

void Form1::PushButton4_Click()
{
    Procedure p(*m_platform.messageBox, AddFolderLocation);
    SettingsStore& settings = *m_platform.settings;

    QString extension;
    p.run(100, [&] {
        extension = m_platform.dialogs->inputBox(extensionPrompt(), QString(),
                                                 GetSetting(settings, QStringLiteral("Extension"), QStringLiteral("zip")));
    });
    if (extension.isEmpty())
        return;
    p.run(102, [&] { SaveSetting(settings, QStringLiteral("Extension"), extension); });

    QString folder;
    p.run(104, [&] {
        folder = BrowseForFolder(*this, QStringLiteral("Please select folder:"),
                                 GetSetting(settings, QStringLiteral("LastFolder"), QString()));
    });
    if (folder.isEmpty())
        return;
    p.run(106, [&] { SaveSetting(settings, QStringLiteral("LastFolder"), folder); });

    p.run(108, [&] { setMousePointer(PointerHourglass); });

    // The whole tree is searched first; nothing is appended before that.
    QStringList folders;
    FolderListings listings(QStringLiteral("*.") + extension); // each folder is read once, by the search
    p.run(110, [&] { folders = startFolderList(folder); });
    p.run(112, [&] { GetSubDirectories2016(m_platform, folders, true, CodePage::Locale, &listings); });

    for (const QString& entry : folders) {
        // Keeps the window painted while a large tree is listed.
        p.run(114, [&] { m_platform.pump->yield(); });
        const QString current = withoutTrailingSeparator(entry);
        // The folder's matching files as the search listed them; the listing
        // already tells plain files and links apart, so each needs no
        // separate existence test.
        std::vector<fs::Entry> found;
        p.run(116, [&] { found = listings.take(entry); });
        QStringList batch;
        for (const fs::Entry& file : found) {
            if (file.name.startsWith(QLatin1Char('~')))
                continue;
            const QString path = current + QLatin1Char('/') + file.name;
            if (p.test(118, [&] { return isAddableEntry(path, file); }))
                p.run(120, [&] { batch.append(RemoveDoubleBackslashes(path)); });
        }
        // One folder's files go in together, in their order.
        p.run(122, [&] { m_archiveList->appendMany(batch); });
    }

    p.run(333, [&] { setMousePointer(PointerDefault); });
}

void Form1::PushButton5_Click()
{
    Procedure p(*m_platform.messageBox, ClearListLocation);
    p.run(100, [&] {
        if (MousePointer() != PointerHourglass)
            m_archiveList->clear();
    });
}

void Form1::ListView1_DblClick()
{
    if (MousePointer() == PointerHourglass)
        return;
    if (m_archiveList->count() == 0)
        return;
    // The selected entry goes, not the one under the pointer; with nothing
    // selected there is nothing to remove.
    const int position = selectedArchivePosition();
    if (position > 0)
        m_archiveList->removeAt(position);
}

void Form1::ListView1_ItemClick(const QModelIndex&)
{
    setListView1Pointer(PointerCustom, m_platform.programFolder + QStringLiteral("/drag.ico"));
    // Pressing and moving reorders the list; it never starts a drag out.
    m_listView1->setDragEnabled(false);
    m_listView1->setDragDropMode(QAbstractItemView::DropOnly);
    const int position = selectedArchivePosition();
    DragSourceItem = position > 0 ? QPersistentModelIndex(m_archiveList->index(position - 1))
                                  : QPersistentModelIndex();
}

bool Form1::ListView1_OLEDragOver(const QMimeData* data) { return !droppedFilePaths(data).isEmpty(); }

void Form1::ListView1_OLEDragDrop(const QMimeData* data)
{
    // Payload order: a folder's files go in before the next dropped path is
    // looked at. No hourglass: the list's commands stay usable meanwhile.
    for (const QString& path : droppedFilePaths(data))
        appendDroppedPath(m_platform, *m_archiveList, path);
}
