/*
 * The results are kept as two parallel vectors, the row texts and their check marks, which append,
 * removeAt and clear always change together. Public operations take 1-based positions and throw
 * PlatformError outside 1..count. The Qt overrides take 0-based QModelIndex rows and add one to
 * reach them. Each change is wrapped in the matching begin/end calls or emits a signal, so
 * attached views stay current.
 */
#include "results/results_model.h"

#include "platform/platform_error.h"

namespace {
[[noreturn]] void outOfBounds() { throw PlatformError(QStringLiteral("Index out of bounds"), 35600); }
} // namespace

ResultsModel::ResultsModel(QObject* parent) : QAbstractListModel(parent) {}

void ResultsModel::append(const QString& text)
{
    // The new row's 0-based index is the count before the push: with 3 rows, the inserted row is
    // 3.
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_rows.push_back(text);
    m_checked.push_back(false);
    endInsertRows();
}

int ResultsModel::count() const { return static_cast<int>(m_rows.size()); }

QString ResultsModel::textAt(int position) const
{
    // Position 1 is element 0; both 0 and count+1 throw.
    if (position < 1 || position > count())
        outOfBounds();
    return m_rows[static_cast<size_t>(position - 1)];
}

bool ResultsModel::checkedAt(int position) const
{
    if (position < 1 || position > count())
        outOfBounds();
    return m_checked[static_cast<size_t>(position - 1)];
}

void ResultsModel::setCheckedAt(int position, bool checked)
{
    if (position < 1 || position > count())
        outOfBounds();
    m_checked[static_cast<size_t>(position - 1)] = checked;
    // index() is 0-based, so position 4 refreshes view row 3.
    const QModelIndex i = index(position - 1);
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

void ResultsModel::removeAt(int position)
{
    if (position < 1 || position > count())
        outOfBounds();
    // The begin call must come before the erase, so views still see the row being removed.
    beginRemoveRows(QModelIndex(), position - 1, position - 1);
    m_rows.erase(m_rows.begin() + (position - 1));
    m_checked.erase(m_checked.begin() + (position - 1));
    endRemoveRows();
}

void ResultsModel::clear()
{
    // One reset replaces a removal per row, whatever the count.
    beginResetModel();
    m_rows.clear();
    m_checked.clear();
    endResetModel();
}

// The list is flat: a valid parent has no children.
int ResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const auto row = static_cast<size_t>(index.row());
    if (role == Qt::DisplayRole)
        return m_rows[row];
    if (role == Qt::CheckStateRole)
        return m_checked[row] ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool ResultsModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= count() || role != Qt::CheckStateRole)
        return false;
    // View row 0 becomes position 1. Any value other than Qt::Checked, partial included, unchecks
    // the row.
    setCheckedAt(index.row() + 1, value.toInt() == Qt::Checked);
    return true;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the one horizontal section carries a caption.
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return m_header;
    return {};
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid row is user-checkable, so a view's toggles reach setData.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

void ResultsModel::setHeader(const QString& header)
{
    m_header = header;
    // Only section 0 changed, and this signal makes views read the header again.
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}
