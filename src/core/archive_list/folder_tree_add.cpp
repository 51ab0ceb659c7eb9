#include "core/archive_list/folder_tree_add.h"

#include "core/archive_list/addable_files.h"
#include "core/archive_list/archive_list_model.h"
#include "core/archive_list/path_cleanup.h"
#include "core/folder_tree/folder_search.h"
#include "core/report/operation.h"
#include "core/report/procedure.h"

namespace corvane {

void appendFoundArchives(FolderTree& tree, ArchiveListModel& list, EventPump& pump, Procedure& p)
{
    using namespace AddFolderStep;
    visitFoundFiles(
        tree, pump,
        [&](const QString& folder, const std::vector<fs::Entry>& files) {
            // The listing already tells plain files and links apart, so each
            // needs no separate existence test.
            QStringList batch;
            for (const fs::Entry& file : files) {
                const QString path = folder + QLatin1Char('/') + file.name;
                if (p.test(TestFile, [&] { return isAddableEntry(path, file); }))
                    p.run(CollectFile, [&] { batch.append(mergeDoubledSeparators(path)); });
            }
            // One folder's files go in together, in their order.
            p.run(AppendFolderFiles, [&] { list.appendMany(batch); });
        },
        [&] { p.report(TakeFolderFiles, std::current_exception()); });
}

} // namespace corvane
