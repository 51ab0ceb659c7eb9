#include "core/results/clipboard_text.h"

#include "core/results/results_store.h"
#include "core/results/row_text.h"
#include "platform/clipboard.h"
#include "platform/event_pump.h"

#include <vector>

namespace corvane {

int ResultsTable::rowCount() const
{
    return m_results.count();
}

QString ResultsTable::cellText(int row, int column) const
{
    // The results list has one column and no sub-items.
    return column == 1 ? m_results.textAt(row) : QString();
}

bool ResultsTable::checked(int row) const
{
    return m_results.checkedAt(row);
}

QString alignedTextOfCheckedRows(EventPump& pump, const ExportTable& table)
{
    const int columns = table.columnCount();
    const int rows = table.rowCount();

    // Widths over all rows, checked or not.
    std::vector<qsizetype> width(static_cast<size_t>(columns) + 1, 0);
    for (int j = 1; j <= rows; ++j) {
        pump.yield();
        for (int c = 1; c <= columns; ++c) {
            const qsizetype length = table.cellText(j, c).size();
            if (width[static_cast<size_t>(c)] < length)
                width[static_cast<size_t>(c)] = length;
        }
    }

    QString text;
    for (int i = 1; i <= rows; ++i) {
        pump.yield();
        if (!table.checked(i))
            continue;
        for (int c = 1; c <= columns; ++c) {
            pump.yield();
            // A cell is copied as shown: a CR, LF or TAB in a name would
            // break the line or its columns (row_text.h).
            const QString cell = rowText(table.cellText(i, c));
            text += cell;
            // The last cell's padding would only be cut again with the line's
            // trailing spaces (the cut stops at the TAB before it), so it is
            // left out.
            const qsizetype w = width[static_cast<size_t>(c)];
            if (c < columns && w >= cell.size())
                text.resize(text.size() + (w - cell.size()), QLatin1Char(' '));
            text += QLatin1Char('\t');
        }
        // The TAB after the last cell goes, then the spaces at the line's end.
        if (!text.isEmpty())
            text.chop(1);
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == QLatin1Char(' '))
            --end;
        text.truncate(end);
        text += QLatin1String("\r\n");
    }
    return text;
}

void copyCheckedRows(Clipboard& clipboard, EventPump& pump, const ExportTable& table)
{
    if (table.rowCount() == 0)
        return;
    const QString text = alignedTextOfCheckedRows(pump, table);
    clipboard.clear();
    clipboard.setText(text, 0);
}

} // namespace corvane
