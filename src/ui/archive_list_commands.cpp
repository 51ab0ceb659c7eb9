// The archive list's commands: adding by file dialog, by folder tree and by
// drop, removal, clearing, and the item click.
#include "ui/main_window.h"

#include "core/archive_list/addable_files.h"
#include "core/archive_list/dropped_paths.h"
#include "core/archive_list/folder_tree_add.h"
#include "core/archive_list/open_dialog_answer.h"
#include "core/archive_list/path_cleanup.h"
#include "core/folder_tree/folder_search.h"
#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "core/samples/settings.h"
#include "platform/event_pump.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/platform_error.h"
#include "platform/user_dialogs.h"

#include <QAbstractItemView>
#include <QTreeView>

namespace corvane {

namespace {

const QString AddFilesTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
const QString ZipFilter = QStringLiteral("Zip Files (*.zip);;All Files (*)");
const QString TooManyFilesText =
    QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");

} // namespace

void MainWindow::addFilesByDialog()
{
    using namespace AddFilesStep;
    Procedure p(m_errors);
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
        p.report(AskForFiles, std::current_exception());
    } catch (...) {
        p.report(AskForFiles, std::current_exception());
    }
    if (p.test(TestCancelled, [&] { return chosen.isEmpty(); }))
        return;
    // One file goes in as chosen; several as folder + "/" + name, cleaned.
    const QStringList entries = p.value(FormEntries, QStringList(), [&] { return openDialogEntries(chosen); });
    p.run(AppendEntries, [&] { m_archiveList->appendMany(entries); });
}

void MainWindow::addFolderTree()
{
    using namespace AddFolderStep;
    Procedure p(m_errors);
    SettingsStore& settings = *m_platform.settings;

    QString extension;
    p.run(AskForExtension, [&] {
        extension = m_platform.dialogs->inputBox(
            extensionPrompt(), QString(), readSetting(settings, QStringLiteral("Extension"), QStringLiteral("zip")));
    });
    if (extension.isEmpty())
        return;
    p.run(SaveExtension, [&] { writeSetting(settings, QStringLiteral("Extension"), extension); });

    QString folder;
    p.run(AskForFolder, [&] {
        folder = m_platform.dialogs->browseForFolder(QStringLiteral("Please select folder:"),
                                                     readSetting(settings, QStringLiteral("LastFolder"), QString()));
    });
    if (folder.isEmpty())
        return;
    p.run(SaveFolder, [&] { writeSetting(settings, QStringLiteral("LastFolder"), folder); });

    p.run(ShowBusyPointer, [&] { setPointer(BusyPointer); });

    // The whole tree is searched first (each folder is read once, by the
    // search); nothing is appended before that.
    FolderTree tree(QStringLiteral("*.") + extension);
    p.run(StartFolderList, [&] { tree.folders = startFolderList(folder); });
    p.run(SearchTree,
          [&] { extendWithSubfolders(tree.folders, true, *m_platform.pump, m_errors, CodePage::Locale, &tree.files); });

    appendFoundArchives(tree, *m_archiveList, *m_platform.pump, p);

    p.run(ShowDefaultPointer, [&] { setPointer(DefaultPointer); });
}

void MainWindow::clearArchiveList()
{
    Procedure p(m_errors);
    p.run(ClearArchiveListStep::Clear, [&] {
        if (pointer() == BusyPointer)
            return;
        std::vector<int> positions;
        for (int position = 1; position <= m_archiveList->count(); ++position)
            positions.push_back(position);
        keepArchivesRemoval(positions);
        m_archiveList->clear();
    });
}

void MainWindow::removeSelectedArchive()
{
    if (pointer() == BusyPointer)
        return;
    if (m_archiveList->count() == 0)
        return;
    // The selected entry goes, not the one under the pointer; with nothing
    // selected there is nothing to remove.
    const int position = selectedArchivePosition();
    if (position > 0) {
        keepArchivesRemoval({position});
        m_archiveList->removeAt(position);
    }
}

void MainWindow::archiveClicked(const QModelIndex&)
{
    // Pressing and moving reorders the list; it never starts a drag out. The
    // entry carried is taken on the press (ArchiveListPanel::pressed), not here: the
    // click comes with the release, after the drag.
    m_archiveListView->setDragEnabled(false);
    m_archiveListView->setDragDropMode(QAbstractItemView::DropOnly);
}

bool MainWindow::acceptsDrop(const QMimeData* mime)
{
    return !droppedFilePaths(mime).isEmpty();
}

void MainWindow::dropOnArchiveList(const QMimeData* mime)
{
    // Payload order: a folder's files go in before the next dropped path is
    // looked at. No hourglass: the list's commands stay usable meanwhile.
    for (const QString& path : droppedFilePaths(mime))
        appendDroppedPath(*m_archiveList, path, *m_platform.pump, m_errors);
}

} // namespace corvane
