/*
 * Fills a results store with numbered rows shaped like listed archive paths, and flushes the
 * pending rows once at the end.
 */
#include "listing_like_rows.h"

#include "core/results/results_store.h"

#include <QString>

namespace corvane {

void appendListingLikeRows(ResultsStore& store, int rows)
{
    for (int i = 0; i < rows; ++i)
        store.append(QStringLiteral("/home/user/archives/backup-%1.zip/projects/module-%2/source/File_%3.cpp")
                         .arg(i / 5000, 3, 10, QLatin1Char('0'))
                         .arg(i / 50 % 100, 2, 10, QLatin1Char('0'))
                         .arg(i, 7, 10, QLatin1Char('0')));
    store.flushPendingRows();
}

} // namespace corvane
