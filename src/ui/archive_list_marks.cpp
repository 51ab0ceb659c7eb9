#include "ui/archive_list_marks.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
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
    case ArchiveOutcome::NotReached:
        return QApplication::style()->standardIcon(QStyle::SP_MediaStop);
    default:
        return blankMark();
    }
}

QIcon MarkedArchiveList::blankMark() const
{
    // Larger than a mark is drawn: the view scales it down to the size it
    // gives the marks, where a smaller one would keep its own.
    if (m_blank.isNull()) {
        QPixmap picture(64, 64);
        picture.fill(Qt::transparent);
        m_blank = QIcon(picture);
    }
    return m_blank;
}

} // namespace corvane
