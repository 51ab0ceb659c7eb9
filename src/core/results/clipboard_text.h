#pragma once

#include <QString>

namespace corvane {

class Clipboard;
class EventPump;
class ResultsStore;

// The clipboard's text of a list: the checked rows, aligned in columns.

// What the clipboard copy reads from a list: any number of columns, rows with
// a text per cell and a check mark. Rows and columns are 1-based.
class ExportTable {
public:
    virtual ~ExportTable() = default;
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;
    virtual QString cellText(int row, int column) const = 0;
    virtual bool checked(int row) const = 0;
};

// The results list seen as a table: one column, the row's text.
class ResultsTable : public ExportTable {
public:
    explicit ResultsTable(const ResultsStore& results) : m_results(results) {}
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QString cellText(int row, int column) const override;
    bool checked(int row) const override;

private:
    const ResultsStore& m_results;
};

// The aligned text of the table's checked rows: each cell as shown (its
// control characters as "?", row_text.h), each column padded with spaces to
// its widest cell over all rows (checked or not), a TAB after every cell but
// the last, trailing spaces cut, CR LF after each line. Lets events
// run before each row and each cell. Failures (a row that went away while
// events ran) go to the caller.
QString alignedTextOfCheckedRows(EventPump& pump, const ExportTable& table);

// Puts the aligned text of the checked rows on the clipboard (emptied first).
// A table without rows leaves the clipboard as it was. The clipboard may be
// held by another program for a while: the clipboard handed out tries again
// (platform/retrying_clipboard.h), so each call here is made once.
void copyCheckedRows(Clipboard& clipboard, EventPump& pump, const ExportTable& table);

} // namespace corvane
