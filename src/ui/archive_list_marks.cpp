#include "ui/archive_list_marks.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

namespace corvane {

QVariant MarkedArchiveList::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DecorationRole || !index.isValid())
        return ArchiveListModel::data(index, role);
    switch (ArchiveListModel::data(index, StatusRole).toInt()) {
    case ArchiveOutcome::Listed:
        return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    case ArchiveOutcome::ListedPartly:
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    case ArchiveOutcome::Failed:
        return QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical);
    default:
        return {};
    }
}

} // namespace corvane
