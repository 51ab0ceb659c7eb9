/*
 * Keeps a path list and an outcome vector of equal length; every insertion or removal changes both
 * between the matching begin and end notifications, so attached views stay in step. Public
 * positions are 1-based, and checkPosition throws PlatformError IndexOutOfBounds for any position
 * outside 1 to count(), whereas insertAt clamps instead. A changed text resets its entry's
 * outcome, and clearOutcomes resets them all before a run.
 */
#include "core/archive_list/archive_list_model.h"

#include "platform/platform_error.h"

#include <algorithm>

namespace corvane {

ArchiveListModel::ArchiveListModel(QObject* parent) : QAbstractListModel(parent) {}

void ArchiveListModel::append(const QString& path)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_paths.append(path);
    m_outcomes.emplace_back();
    endInsertRows();
}

void ArchiveListModel::appendMany(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(paths.size()) - 1);
    m_paths.append(paths);
    // Resizing to the new path count gives each appended path a default NotListedYet outcome,
    // which keeps the two stores the same length.
    m_outcomes.resize(m_paths.size());
    endInsertRows();
}

// The valid range is 1 to count(), so on an empty list every position throws.
void ArchiveListModel::checkPosition(int position) const
{
    if (position < 1 || position > count())
        throw PlatformError(QStringLiteral("Index out of bounds"), PlatformError::IndexOutOfBounds);
}

QString ArchiveListModel::textAt(int position) const
{
    checkPosition(position);
    return m_paths.at(position - 1);
}

void ArchiveListModel::setTextAt(int position, const QString& text)
{
    checkPosition(position);
    m_paths[position - 1] = text;
    // A new text always voids the old outcome, even when it equals the old text; dataChanged
    // without a role list tells views that every role changed.
    m_outcomes[static_cast<size_t>(position - 1)] = ArchiveOutcome();
    const QModelIndex i = index(position - 1);
    emit dataChanged(i, i);
}

void ArchiveListModel::removeAt(int position)
{
    checkPosition(position);
    beginRemoveRows(QModelIndex(), position - 1, position - 1);
    m_paths.removeAt(position - 1);
    m_outcomes.erase(m_outcomes.begin() + (position - 1));
    endRemoveRows();
}

void ArchiveListModel::insertAt(int position, const QString& path, const ArchiveOutcome& outcome)
{
    // Clamps instead of checking: a position of 0 or less inserts first, and a position beyond the
    // end goes last. With 3 entries, position 9 gives row 3.
    const int row = std::clamp(position - 1, 0, count());
    beginInsertRows(QModelIndex(), row, row);
    m_paths.insert(row, path);
    m_outcomes.insert(m_outcomes.begin() + row, outcome);
    endInsertRows();
}

void ArchiveListModel::clear()
{
    beginResetModel();
    m_paths.clear();
    m_outcomes.clear();
    endResetModel();
}

int ArchiveListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant ArchiveListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_paths.at(index.row());
    // The outcome is looked up only for roles other than display and edit; an entry not yet listed
    // gives no tooltip at all.
    const ArchiveOutcome& outcome = m_outcomes[static_cast<size_t>(index.row())];
    if (role == StatusRole)
        return int(outcome.status);
    if (role == Qt::ToolTipRole && outcome.status != ArchiveOutcome::NotListedYet)
        return describeOutcome(outcome);
    return {};
}

QVariant ArchiveListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return m_header;
    return {};
}

Qt::ItemFlags ArchiveListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the list as a whole, so drops are accepted there; entries
    // themselves carry no drag or drop flags.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

ArchiveOutcome ArchiveListModel::outcomeAt(int position) const
{
    checkPosition(position);
    return m_outcomes[static_cast<size_t>(position - 1)];
}

void ArchiveListModel::setOutcomeAt(int position, const ArchiveOutcome& outcome)
{
    checkPosition(position);
    m_outcomes[static_cast<size_t>(position - 1)] = outcome;
    const QModelIndex i = index(position - 1);
    // Names only the outcome roles, so views need not fetch the path text again.
    emit dataChanged(i, i, {Qt::ToolTipRole, StatusRole, Qt::DecorationRole});
}

void ArchiveListModel::clearOutcomes()
{
    for (ArchiveOutcome& o : m_outcomes)
        o = ArchiveOutcome();
    // The range signal is skipped for an empty list, where index(0) would be invalid.
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {Qt::ToolTipRole, StatusRole, Qt::DecorationRole});
}

void ArchiveListModel::setHeader(const QString& header)
{
    m_header = header;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

} // namespace corvane
