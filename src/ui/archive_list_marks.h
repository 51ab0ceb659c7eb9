#pragma once

#include "core/archive_list/archive_list_model.h"

namespace corvane {

// The archive list as the window shows it: after its turn in a run each entry
// carries a mark (listed, listed partly, not listed); its tooltip says why.
class MarkedArchiveList : public ArchiveListModel {
    Q_OBJECT
public:
    using ArchiveListModel::ArchiveListModel;
    QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace corvane
