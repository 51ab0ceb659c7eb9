#include "core/archive_list/archive_list_model.h"

#include "platform/platform_error.h"

namespace corvane {

ArchiveListModel::ArchiveListModel(QObject* parent) : QAbstractListModel(parent) {}

void ArchiveListModel::append(const QString& path)
{
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    m_paths.append(path);
    endInsertRows();
}

void ArchiveListModel::appendMany(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const int first = count();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(paths.size()) - 1);
    m_paths.append(paths);
    endInsertRows();
}

QString ArchiveListModel::textAt(int position) const
{
    if (position < 1 || position > count())
        throw PlatformError(QStringLiteral("Index out of bounds"), 35600);
    return m_paths.at(position - 1);
}

void ArchiveListModel::setTextAt(int position, const QString& text)
{
    if (position < 1 || position > count())
        throw PlatformError(QStringLiteral("Index out of bounds"), 35600);
    m_paths[position - 1] = text;
    const QModelIndex i = index(position - 1);
    emit dataChanged(i, i);
}

void ArchiveListModel::removeAt(int position)
{
    if (position < 1 || position > count())
        throw PlatformError(QStringLiteral("Index out of bounds"), 35600);
    beginRemoveRows(QModelIndex(), position - 1, position - 1);
    m_paths.removeAt(position - 1);
    endRemoveRows();
}

void ArchiveListModel::clear()
{
    beginResetModel();
    m_paths.clear();
    endResetModel();
}

int ArchiveListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ArchiveListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_paths.at(index.row());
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
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ArchiveListModel::setHeader(const QString& header)
{
    m_header = header;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

} // namespace corvane
