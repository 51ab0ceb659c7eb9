// The export commands: save the results as a text file, copy the checked
// results to the clipboard, and the Space key that sets the check marks of
// the selected rows.
#include "ui/main_window.h"

#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "core/results/clipboard_text.h"
#include "core/results/text_export.h"
#include "platform/event_pump.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/user_dialogs.h"

#include <QItemSelectionModel>
#include <QTableView>

#include <optional>

namespace corvane {

namespace {
} // namespace

void MainWindow::saveResults()
{
    using namespace SaveStep;
    Procedure p(m_errors);
    MessageBox& box = *m_platform.messageBox;

    // (100-104) The dialog: title, filters, an empty name, no default suffix
    // and no overwrite prompt of its own.
    const QString title = QStringLiteral("Save");
    const QString filters = QStringLiteral("Text Files (*.txt);;All Files (*)");

    QString path;
    p.run(AskForName, [&] { path = m_platform.dialogs->saveFile(title, filters); });
    if (path.isEmpty()) // cancelled
        return;

    int answer = 0;
    if (p.test(TestPresent, [&] { return fs::exists(path); }))
        p.run(AskOverwrite, [&] {
            answer = box.show(QStringLiteral("Are you sure you wish to overwrite ") + path + QStringLiteral(" ?"),
                              QString(), MessageBox::NoIcon, MessageBox::YesNo, MessageBox::Yes);
        });
    else
        answer = MessageBox::Yes;
    if (answer != MessageBox::Yes)
        return;

    p.run(ShowBusyPointer, [&] { setPointer(BusyPointer); });

    // The rows go to a temporary file that replaces the chosen one only when
    // every row was written; the first failure is reported once and ends the
    // writing, and the file that was there stays as it was. A device, pipe
    // or socket is written into rather than replaced, and a file whose
    // folder cannot hold a temporary file is written in place (TextFileSaver).
    // Each row is written as shown: control characters as "?".
    TextFileSaver file(path);
    bool allWritten = p.run(OpenFile, [&] { file.open(); });
    if (allWritten) {
        const int n = m_results->count();
        SaveStep::Step step = YieldBeforeRow;
        std::string row;
        try {
            for (int i = 1; i <= n; ++i) {
                step = YieldBeforeRow;
                m_platform.pump->yield();
                step = WriteRow;
                m_results->nativeBytesAt(i, row);
                file.writeBytesLine(row.data(), row.size());
            }
        } catch (...) {
            p.report(step, std::current_exception());
            allWritten = false;
        }
    }
    if (allWritten)
        p.run(Commit, [&] { file.commit(); });
    else
        file.discard();

    p.run(ShowArrowPointer, [&] { setPointer(ArrowPointer); });
}

void MainWindow::copyCheckedResults()
{
    Procedure p(m_errors);
    p.run(CopyStep::CopyCheckedRows,
          [&] { copyCheckedRows(*m_platform.clipboard, *m_platform.pump, ResultsTable(*m_results)); });
    // The message: two sentences parted by two lone CRs.
    const QString message = QStringLiteral("Results have been copied to the clipboard.") + QLatin1Char('\r') +
                            QLatin1Char('\r') +
                            QStringLiteral("Click a text area where you normally type and press Ctrl+V to paste "
                                           "the clipboard.");
    p.run(CopyStep::ShowCopied, [&] {
        m_platform.messageBox->show(message, QString(), MessageBox::NoIcon, MessageBox::OkOnly, MessageBox::Ok);
    });
}

void MainWindow::toggleSelectedChecks()
{
    // Space flips the check mark of the current row and gives every other
    // selected row the same new mark, so a selected range is checked or
    // cleared in one stroke.
    const ResultsSelection& selection = resultsSelection();
    if (m_results->count() == 0)
        return;
    const RowRanges ranges = selection.selectedRuns();
    if (ranges.empty())
        return;

    const QModelIndex current = selection.currentIndex();
    int lead = 0;
    if (current.isValid() && selection.rowSelected(current.row()))
        lead = current.row() + 1;
    else
        lead = ranges.runs().front().first + 1;
    const bool mark = !m_results->checkedAt(lead);

    for (const RowRanges::Run& range : ranges.runs()) {
        for (int row = range.first; row <= range.last; ++row) {
            if (row + 1 <= m_results->count() && m_results->checkedAt(row + 1) != mark)
                m_results->setCheckedAt(row + 1, mark);
        }
    }
}

} // namespace corvane
