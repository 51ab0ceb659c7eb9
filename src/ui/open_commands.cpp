// The results list's "Open": a row's entry extracted from its archive into a
// private folder and handed to the desktop's application for its type; and
// the context menus' entries enabled only while they have something to act
// on.
#include "ui/main_window.h"

#include "core/listing/entry_extraction.h"
#include "core/results/row_text.h"
#include "platform/message_box.h"
#include "platform/native_path.h"
#include "platform/platform.h"
#include "platform/platform_error.h"
#include "platform/shell.h"

#include <QAction>
#include <QTableView>

namespace corvane {

namespace {

// The archive of the list a row belongs to: the longest entry that, with a
// "/", begins the row ("" when none does, as after a change of the list).
QString archiveOfRow(const ArchiveListModel& archives, const QString& row)
{
    QString best;
    for (int i = 1; i <= archives.count(); ++i) {
        const QString archive = archives.textAt(i);
        if (archive.size() > best.size() && row.size() > archive.size() + 1 && row.startsWith(archive) &&
            row[archive.size()] == QLatin1Char('/'))
            best = archive;
    }
    return best;
}

} // namespace

bool MainWindow::archiveOfResult(int position, QString& archive, QString& innerPath) const
{
    archive.clear();
    innerPath.clear();
    if (position < 1 || position > m_results->count())
        return false;
    // The listing told where the inner path begins: the archive is the
    // row's own, whatever the list holds now (an archive inside a folder
    // that looks like another archive of the list included).
    const size_t innerStart = m_results->innerStartAt(position);
    std::string bytes;
    m_results->nativeBytesAt(position, bytes);
    if (innerStart > 1 && innerStart < bytes.size() && bytes[innerStart - 1] == '/') {
        archive = decodeNativePath(bytes.data(), innerStart - 1);
        innerPath = decodeNativePath(bytes.data() + innerStart, bytes.size() - innerStart);
        return true;
    }
    const QString row = m_results->textAt(position);
    archive = archiveOfRow(*m_archiveList, row);
    if (archive.isEmpty())
        return false;
    innerPath = row.mid(archive.size() + 1);
    return true;
}

void MainWindow::openCurrentResult()
{
    const QModelIndex current = m_resultsView->currentIndex();
    if (!current.isValid() || current.row() >= m_results->count())
        return;
    const int position = current.row() + 1;
    const QString shown = rowText(m_results->textAt(position));
    const auto tell = [this, shown](const QString& reason) {
        m_platform.messageBox->show(QStringLiteral("Could not open %1: %2").arg(shown, reason), QString(),
                                    MessageBox::Warning, MessageBox::OkOnly, MessageBox::Ok);
    };
    QString archive;
    QString innerPath;
    if (!archiveOfResult(position, archive, innerPath)) {
        tell(QStringLiteral("no archive of the list holds it"));
        return;
    }
    auto extraction = std::make_unique<EntryExtraction>(*m_platform.processes, *m_platform.resources, *m_platform.pump,
                                                        m_platform.freeSpace);
    EntryExtraction* opening = extraction.get();
    // A row may lie inside an archive within the archive (listed with the
    // nested choice on, then or earlier): the names it may go on at are
    // the ones the nested listing looks into.
    opening->setNestedExtensions(m_listingRun->nested().extensions);
    connect(opening, &EntryExtraction::finished, this, [this, opening, tell] {
        if (opening->filePath().isEmpty()) {
            tell(opening->reason());
            return;
        }
        try {
            m_platform.shell->openFile(opening->filePath());
        } catch (const PlatformError& e) {
            tell(e.description());
        }
    });
    if (!opening->start(archive, innerPath)) {
        tell(opening->reason());
        return;
    }
    m_openedEntries.push_back(std::move(extraction));
}

int MainWindow::entriesBeingOpened() const
{
    int n = 0;
    for (const auto& entry : m_openedEntries)
        n += entry->isRunning() ? 1 : 0;
    return n;
}

void MainWindow::releaseOpenedEntries()
{
    // Each goes with its folder; an archiver still at work is stopped first.
    m_openedEntries.clear();
}

void MainWindow::enableWhen(QAction* action, std::function<bool()> test)
{
    action->setEnabled(test());
    m_menuStates.emplace_back(action, std::move(test));
}

void MainWindow::refreshMenuStates()
{
    for (const auto& [action, test] : m_menuStates)
        action->setEnabled(test());
}

} // namespace corvane
