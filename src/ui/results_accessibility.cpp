/*
 * Makes the results list readable to assistive tools as a table. installResultsAccessibility()
 * registers a factory that gives each ResultsView a ResultsTable. The table hands out header
 * sections and cells on first request and keeps them by position. It drops a kept cell that has
 * moved, and drops all of them when the model reports a change. Selection is read from
 * ResultsSelection, whose found rows count as wholly selected alongside the selection model's own
 * ranges, so counts and tests combine both; selecting through the interface goes to the selection
 * model.
 */
#include "ui/results_accessibility.h"

#include "ui/results_selection.h"
#include "ui/results_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWindow>

#include <vector>

namespace corvane {

namespace {

// The table's children are numbered as Qt's own table view numbers them in
// the events it sends (the first cell of a row it selects, say): row by row,
// with a row of column headers first and a row's header first in each row
// (whether the headers show or not), the corner between the headers first
// of all.
int childIndex(const QAbstractItemModel& model, int row, int column)
{
    // With 3 columns, cell (0, 0) is 1 * 4 + 0 + 1 = 5, the header of column 2 is 0 * 4 + 3 = 3,
    // the header of row 1 is 2 * 4 + 0 = 8, and the corner (-1, -1) is 0; ResultsTable::child()
    // undoes this.
    return (row + 1) * (model.columnCount() + 1) + column + 1;
}

// Whether the cell is selected: its row found, or the cell in the
// selection model's own ranges.
bool cellSelected(const ResultsView& view, const QModelIndex& index)
{
    const ResultsSelection* rows = view.rowSelection();
    // A row in foundRows counts as selected in every column, so the selection model is asked only
    // for the rest; a view without a ResultsSelection falls back to the selection model alone.
    if (rows && rows->foundRows().contains(index.row()))
        return true;
    return view.selectionModel() && view.selectionModel()->isSelected(index);
}

// Calls f(row) for each row selected as a whole, ascending.
template <typename F> void forEachSelectedRow(const ResultsView& view, F f)
{
    const ResultsSelection* rows = view.rowSelection();
    if (!rows)
        return;
    // Each row the runs cover is still tested with rowSelected, so one it refuses is skipped; the
    // cost grows with the rows covered, not with the rows passed to f.
    for (const RowRanges::Run& run : rows->selectedRuns().runs()) {
        for (int row = run.first; row <= run.last; ++row) {
            if (rows->rowSelected(row))
                f(row);
        }
    }
}

// Declared ahead so Cell's header methods, defined after it, can cast their parent to it.
class ResultsTable;

// What a header section and a cell have in common: no children, the table
// as parent, no object of their own.
class TablePart : public QAccessibleInterface {
public:
    explicit TablePart(ResultsView* view) : m_view(view) {}

    // A part has no QObject of its own; all it reports is read through m_view, a QPointer that
    // turns null when the view goes, which makes isValid() false and window() null.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    // The view's own interface, which is a ResultsTable when resultsInterface matched the view's
    // class.
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_view); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Text cannot be changed through this interface; the model stays its only source.
    void setText(QAccessible::Text, const QString&) override {}

protected:
    QPointer<ResultsView> m_view;
};

// A section of one of the headers, or the corner between them (section -1).
class HeaderCell : public TablePart {
public:
    HeaderCell(ResultsView* view, Qt::Orientation orientation, int section)
        : TablePart(view), m_orientation(orientation), m_section(section)
    {
    }

    Qt::Orientation orientation() const { return m_orientation; }
    int section() const { return m_section; }

    // The corner's section -1 is below any count, so it stays valid while the view and its model
    // exist; a section at or past the count, as after rows are removed, is not.
    bool isValid() const override { return m_view && m_view->model() && sectionCount() > m_section; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || m_section < 0)
            return {};
        const QAbstractItemModel& model = *m_view->model();
        if (t == QAccessible::Name) {
            const QString name = model.headerData(m_section, m_orientation, Qt::AccessibleTextRole).toString();
            // An empty accessible text falls back to the header's shown text.
            return name.isEmpty() ? model.headerData(m_section, m_orientation, Qt::DisplayRole).toString() : name;
        }
        if (t == QAccessible::Description)
            return model.headerData(m_section, m_orientation, Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QHeaderView* header = this->header();
        // The corner was made with the horizontal orientation, so header() is the column header:
        // the corner takes its height and the row header's width, placed just above the row
        // header's top-left.
        if (m_section < 0) {
            const QHeaderView* rows = m_view->verticalHeader();
            const QPoint topLeft = rows->mapToGlobal(QPoint(0, -header->height()));
            return QRect(topLeft, QSize(rows->width(), header->height()));
        }
        const int start = header->sectionViewportPosition(m_section);
        const int size = header->sectionSize(m_section);
        const QRect r = m_orientation == Qt::Horizontal ? QRect(start, 0, size, header->height())
                                                        : QRect(0, start, header->width(), size);
        // Section positions are in scrolled viewport coordinates, so the rectangle is moved by the
        // viewport's origin on screen.
        return r.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override
    {
        if (m_section < 0)
            return QAccessible::Pane;
        return m_orientation == Qt::Horizontal ? QAccessible::ColumnHeader : QAccessible::RowHeader;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        const QHeaderView* header = this->header();
        // A hidden header makes each of its sections invisible.
        state.invisible = !header->testAttribute(Qt::WA_WState_Visible);
        state.disabled = !header->isEnabled();
        return state;
    }

private:
    QHeaderView* header() const
    {
        return m_orientation == Qt::Horizontal ? m_view->horizontalHeader() : m_view->verticalHeader();
    }
    int sectionCount() const
    {
        return m_orientation == Qt::Horizontal ? m_view->model()->columnCount() : m_view->model()->rowCount();
    }

    Qt::Orientation m_orientation;
    int m_section;
};

// One cell of the list; selected when ResultsSelection says so.
class Cell : public TablePart, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    Cell(ResultsView* view, const QModelIndex& index) : TablePart(view), m_index(index) {}

    // Whether the cell (which moves with its row) is at row, column.
    bool isAt(int row, int column) const { return isValid() && m_index.row() == row && m_index.column() == column; }

    // The persistent index follows its row through inserts and removals; a view given another
    // model leaves the cell invalid instead of reading from the new one.
    bool isValid() const override { return m_view && m_index.isValid() && m_index.model() == m_view->model(); }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name) {
            const QString name = m_index.data(Qt::AccessibleTextRole).toString();
            return name.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : name;
        }
        if (t == QAccessible::Description)
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        return {};
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = m_view->visualRect(m_index);
        // A null rectangle, given for an index the view does not place, stays null rather than
        // becoming a point at the viewport's origin.
        return r.isNull() ? r : r.translated(m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override { return QAccessible::Cell; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        const QRect shown(m_view->mapToGlobal(QPoint(0, 0)), m_view->size());
        // Visible means overlapping the view's own rectangle on screen; a null rect from rect() is
        // empty and overlaps nothing, so such a cell is invisible.
        state.invisible = !shown.intersects(rect());
        state.selected = cellSelected(*m_view, m_index);
        state.focused = m_view->currentIndex() == m_index;
        const Qt::ItemFlags flags = m_index.flags();
        // Only selectable cells report focus and the view's multi or extended mode; checkable also
        // needs selectable, while checked reads the check state whatever the flags.
        if (flags.testFlag(Qt::ItemIsSelectable)) {
            state.selectable = true;
            state.focusable = true;
            state.multiSelectable = m_view->selectionMode() == QAbstractItemView::MultiSelection;
            state.extSelectable = m_view->selectionMode() == QAbstractItemView::ExtendedSelection;
        }
        state.checkable = flags.testFlag(Qt::ItemIsUserCheckable) && flags.testFlag(Qt::ItemIsSelectable);
        state.checked = m_index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        state.editable = flags.testFlag(Qt::ItemIsEditable);
        return state;
    }

    // Both extra interfaces are this object itself, cast to the base Qt asks for.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override { return isValid() && cellSelected(*m_view, m_index); }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

    // QAccessibleActionInterface: the toggle action selects or deselects
    // the cell (its row, in a list that selects rows).
    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override
    {
        // Nothing happens for another action name, a stale cell or a view that cannot select.
        if (name != toggleAction() || !isValid() || m_view->selectionMode() == QAbstractItemView::NoSelection)
            return;
        QAccessibleTableInterface* rows = table() ? table()->tableInterface() : nullptr;
        const bool selected = isSelected();
        // Row and column behaviours go through the table's own selectRow and unselectRow (or the
        // column pair), which apply its refusals and its single-selection clearing; only
        // SelectItems falls through to act on the cell alone.
        switch (m_view->selectionBehavior()) {
        case QAbstractItemView::SelectRows:
            if (rows)
                selected ? rows->unselectRow(m_index.row()) : rows->selectRow(m_index.row());
            return;
        case QAbstractItemView::SelectColumns:
            if (rows)
                selected ? rows->unselectColumn(m_index.column()) : rows->selectColumn(m_index.column());
            return;
        case QAbstractItemView::SelectItems:
            break;
        }
        // In single selection, selecting a cell first clears the rest; deselecting leaves the
        // others alone.
        if (!selected && m_view->selectionMode() == QAbstractItemView::SingleSelection)
            m_view->clearSelection();
        m_view->selectionModel()->select(QModelIndex(m_index),
                                         selected ? QItemSelectionModel::Deselect : QItemSelectionModel::Select);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPersistentModelIndex m_index;
};

// The list as a table: its cells, its headers, and the selection as both
// parts of ResultsSelection hold it.
class ResultsTable : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ResultsTable(ResultsView* view) : QAccessibleWidget(view, QAccessible::Table) {}
    // The children are registered with Qt by id; deleting them here keeps none alive past the
    // table.
    ~ResultsTable() override { forgetChildren(); }

    ResultsView* view() const { return static_cast<ResultsView*>(widget()); }

    // The child at row, column of the table, -1 for the headers' row or
    // column; made on the first question and kept.
    QAccessibleInterface* item(int row, int column) const
    {
        const QAbstractItemModel* model = view()->model();
        if (!model || row < -1 || column < -1 || row >= model->rowCount() || column >= model->columnCount())
            return nullptr;
        // Adding 1 turns -1 into 0: row 2, column 0 is 3 << 32 | 1, and the corner is 0.
        const quint64 key = (quint64(quint32(row + 1)) << 32) | quint32(column + 1);
        const auto known = m_children.constFind(key);
        // A kept id may name an interface Qt has deleted (null) or a cell whose persistent index
        // has moved to another row; either is dropped and replaced. Header sections are returned
        // as kept.
        if (known != m_children.constEnd()) {
            QAccessibleInterface* child = QAccessible::accessibleInterface(*known);
            const auto* cell = dynamic_cast<const Cell*>(child);
            if (child && (!cell || cell->isAt(row, column)))
                return child;
            // The cell kept here moved with its row, or went: a new one
            // takes the place.
            QAccessible::deleteAccessibleInterface(*known);
            m_children.erase(known);
        }
        // Row -1 gives a column header, column -1 a row header, both -1 the corner (horizontal,
        // section -1).
        QAccessibleInterface* child = nullptr;
        if (row < 0)
            child = new HeaderCell(view(), Qt::Horizontal, column);
        else if (column < 0)
            child = new HeaderCell(view(), Qt::Vertical, row);
        else
            child = new Cell(view(), model->index(row, column, view()->rootIndex()));
        // Registering hands the interface to Qt's registry; forgetChildren() deletes it through
        // its id.
        m_children.insert(key, QAccessible::registerAccessibleInterface(child));
        return child;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    int childCount() const override
    {
        const QAbstractItemModel* model = view()->model();
        // One more row and one more column than the model, for the headers, so an empty model
        // still has 1 child: the corner.
        return model ? (model->rowCount() + 1) * (model->columnCount() + 1) : 0;
    }

    QAccessibleInterface* child(int index) const override
    {
        const QAbstractItemModel* model = view()->model();
        if (!model || index < 0 || index >= childCount())
            return nullptr;
        const int columns = model->columnCount() + 1;
        // The inverse of childIndex(): with 3 columns, index 5 is 5 / 4 - 1 = row 0 and 5 % 4 - 1
        // = column 0.
        return item(index / columns - 1, index % columns - 1);
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QAbstractItemModel* model = view()->model();
        if (!model || !child || !child->isValid())
            return -1;
        if (const auto* cell = dynamic_cast<const Cell*>(child))
            return childIndex(*model, cell->rowIndex(), cell->columnIndex());
        if (const auto* header = dynamic_cast<const HeaderCell*>(child)) {
            // The corner is child 0, the number childIndex(-1, -1) also gives.
            if (header->section() < 0)
                return 0;
            return header->orientation() == Qt::Horizontal ? childIndex(*model, -1, header->section())
                                                           : childIndex(*model, header->section(), -1);
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Only cells are found by position: indexAt looks in the viewport, so a point over a
        // header gives nothing.
        const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? item(index.row(), index.column()) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? item(current.row(), current.column()) : nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        // Headers are reached as children only; the table interface asks for cells.
        return row < 0 || column < 0 ? nullptr : item(row, column);
    }
    int columnCount() const override { return view()->model() ? view()->model()->columnCount() : 0; }
    int rowCount() const override { return view()->model() ? view()->model()->rowCount() : 0; }
    QString columnDescription(int column) const override
    {
        return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
    }
    QString rowDescription(int row) const override
    {
        return view()->model() ? view()->model()->headerData(row, Qt::Vertical).toString() : QString();
    }

    int selectedCellCount() const override
    {
        const ResultsSelection* rows = view()->rowSelection();
        if (!rows)
            return 0;
        // The found rows whole, and the cells of the model's own ranges
        // (which do not overlap one another) in rows not found.
        const int columns = columnCount();
        // Example: 4 columns, found rows 2 to 3 give 8; a range of rows 1 to 5 in columns 0 to 1
        // holds 2 found rows and adds (5 - 2) * 2 = 6, for 14. The sum is kept in 64 bits and
        // capped at INT_MAX.
        qint64 count = 0;
        for (const RowRanges::Run& run : rows->foundRows().runs())
            count += qint64(run.last - run.first + 1) * columns;
        for (const QItemSelectionRange& range : rows->selection()) {
            int found = 0;
            for (const RowRanges::Run& run : rows->foundRows().within(range.top(), range.bottom()).runs())
                found += run.last - run.first + 1;
            count += qint64(range.height() - found) * range.width();
        }
        return int(qMin<qint64>(count, INT_MAX));
    }

    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        const ResultsSelection* rows = view()->rowSelection();
        if (!rows)
            return cells;
        const QAbstractItemModel& model = *view()->model();
        const int columns = model.columnCount();
        // Only rows of selectedRuns are visited, every column of each; each cell cellSelected
        // accepts is made or taken from the kept children, so the list grows with selected rows
        // times columns.
        for (const RowRanges::Run& run : rows->selectedRuns().runs()) {
            for (int row = run.first; row <= run.last; ++row) {
                for (int column = 0; column < columns; ++column) {
                    if (cellSelected(*view(), model.index(row, column, view()->rootIndex())))
                        cells.append(item(row, column));
                }
            }
        }
        return cells;
    }

    int selectedRowCount() const override
    {
        int count = 0;
        // Counts by walking every selected row, so the cost follows the size of the selection.
        forEachSelectedRow(*view(), [&count](int) { ++count; });
        return count;
    }

    QList<int> selectedRows() const override
    {
        QList<int> rows;
        forEachSelectedRow(*view(), [&rows](int row) { rows.append(row); });
        return rows;
    }

    bool isRowSelected(int row) const override
    {
        const ResultsSelection* rows = view()->rowSelection();
        // A row outside the model is refused before ResultsSelection is asked.
        return rows && row >= 0 && row < rowCount() && rows->rowSelected(row);
    }

    bool isColumnSelected(int column) const override
    {
        // Selected when every row has the column selected: the found rows
        // with the model's own ranges through the column cover the list.
        const ResultsSelection* rows = view()->rowSelection();
        const int count = rowCount();
        if (!rows || column < 0 || column >= columnCount() || count == 0)
            return false;
        // The found rows and each range through the column are gathered, rebuilt into RowRanges,
        // and must come out as the single run from 0 to count - 1; any row in no run, say row 7 of
        // 10, leaves the column unselected.
        std::vector<RowRanges::Run> runs = rows->foundRows().runs();
        for (const QItemSelectionRange& range : rows->selection()) {
            if (range.left() <= column && column <= range.right())
                runs.push_back({range.top(), range.bottom()});
        }
        const RowRanges covered = RowRanges::fromRuns(std::move(runs));
        return covered.runs().size() == 1 && covered.runs().front() == RowRanges::Run{0, count - 1};
    }

    int selectedColumnCount() const override { return int(selectedColumns().size()); }

    QList<int> selectedColumns() const override
    {
        QList<int> columns;
        // Runs the whole coverage test of isColumnSelected once per column.
        for (int column = 0; column < columnCount(); ++column) {
            if (isColumnSelected(column))
                columns.append(column);
        }
        return columns;
    }

    // Selecting and deselecting go through the selection model, which
    // ResultsSelection makes act on both parts.
    bool selectRow(int row) override
    {
        const QModelIndex index = firstCell(row, 0);
        // Refused when the view selects whole columns or nothing; otherwise the Rows flag extends
        // the cell (row, 0) to its whole row.
        if (!index.isValid() || view()->selectionBehavior() == QAbstractItemView::SelectColumns ||
            view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        // Single selection keeps only the new row.
        if (view()->selectionMode() == QAbstractItemView::SingleSelection)
            view()->clearSelection();
        view()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return true;
    }

    bool unselectRow(int row) override
    {
        const QModelIndex index = firstCell(row, 0);
        // Deselecting is allowed under any selection behaviour, as long as the view can select.
        if (!index.isValid() || view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        view()->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }

    bool selectColumn(int column) override
    {
        const QModelIndex index = firstCell(0, column);
        // The column counterpart of selectRow(): refused when the view selects whole rows or
        // nothing.
        if (!index.isValid() || view()->selectionBehavior() == QAbstractItemView::SelectRows ||
            view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        if (view()->selectionMode() == QAbstractItemView::SingleSelection)
            view()->clearSelection();
        view()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Columns);
        return true;
    }

    bool unselectColumn(int column) override
    {
        const QModelIndex index = firstCell(0, column);
        if (!index.isValid() || view()->selectionMode() == QAbstractItemView::NoSelection)
            return false;
        view()->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Columns);
        return true;
    }

    // The rows or columns moved: the children kept are made anew as asked.
    void modelChange(QAccessibleTableModelChangeEvent*) override { forgetChildren(); }

private:
    QModelIndex firstCell(int row, int column) const
    {
        // Invalid without a model or selection model, so the select methods return false then; for
        // a position past the model's size, the model's index() decides.
        return view()->model() && view()->selectionModel() ? view()->model()->index(row, column, view()->rootIndex())
                                                           : QModelIndex();
    }

    void forgetChildren() const
    {
        // Each is deleted through Qt by its id; an interface handed out before this no longer
        // exists afterwards.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
        m_children.clear();
    }

    // The children made so far, by row + 1 and column + 1.
    mutable QHash<quint64, QAccessible::Id> m_children;
};

QList<QAccessibleInterface*> Cell::columnHeaderCells() const
{
    const auto* table = dynamic_cast<const ResultsTable*>(parent());
    // The header comes from the table's kept children, so it is the same interface child()
    // returns; a parent that is not a ResultsTable gives no header.
    QAccessibleInterface* header = table && isValid() ? table->item(-1, m_index.column()) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

QList<QAccessibleInterface*> Cell::rowHeaderCells() const
{
    const auto* table = dynamic_cast<const ResultsTable*>(parent());
    QAccessibleInterface* header = table && isValid() ? table->item(m_index.row(), -1) : nullptr;
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

QAccessibleInterface* resultsInterface(const QString& className, QObject* object)
{
    // Only the exact class name matches; any other widget is left to the other factories and Qt's
    // own interfaces.
    if (className != QLatin1String(ResultsView::staticMetaObject.className()))
        return nullptr;
    auto* view = qobject_cast<ResultsView*>(object);
    return view ? new ResultsTable(view) : nullptr;
}

} // namespace

void installResultsAccessibility()
{
    // The static's one-time initialisation installs the factory once, however often this is
    // called.
    static const bool installed = [] {
        QAccessible::installFactory(resultsInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace corvane
