#pragma once

#include "core/archive_list/archive_list_model.h"

#include <QIcon>

namespace corvane {

// The archive list as the window shows it: after its turn in a run each entry
// carries a mark (listed, listed partly, not listed, not reached by a stopped
// run); its tooltip says why. An entry without a mark keeps the mark's room
// empty, so every name starts at the same place.
class MarkedArchiveList : public ArchiveListModel {
    Q_OBJECT
public:
    using ArchiveListModel::ArchiveListModel;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QIcon blankMark() const;
    mutable QIcon m_blank;
};

} // namespace corvane
