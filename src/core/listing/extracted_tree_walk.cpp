#include "core/listing/extracted_tree_walk.h"

#include "core/folder_tree/folder_search.h"
#include "core/results/row_sink.h"
#include "platform/file_routines.h"

#include <optional>

namespace corvane {

void walkExtractedTree(const QString& folder, const QString& archivePath, RowSink& rows, EventPump& pump,
                       ErrorSink& errors)
{
    // Nothing extracted (or no scratch folder at all): no rows.
    if (folder.isEmpty() || isDirectory(folder) != std::optional<bool>(true))
        return;
    FolderTree tree = searchFolderTree(folder, QStringLiteral("*.*"), pump, errors);
    visitFoundFiles(tree, pump, [&](const QString& current, const std::vector<fs::Entry>& files) {
        for (const fs::Entry& file : files) {
            const QString full = current + QLatin1Char('/') + file.name;
            // Only the leading scratch folder is replaced: the inner path may
            // well hold the same text again, and it stays as it is.
            rows.appendRow(full.startsWith(folder) ? archivePath + full.mid(folder.size()) : full);
        }
    });
}

} // namespace corvane
