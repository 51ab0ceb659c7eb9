/*
 * Turns an ArchiveOutcome into its one-line description, and builds the outcome given to an entry
 * that a stopped run never reached.
 */
#include "core/archive_list/archive_outcome.h"

namespace corvane {

namespace {

QString files(int64_t rows)
{
    // The singular is used only for exactly one: 0 gives "0 files" and 12 gives "12 files".
    return rows == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(rows);
}

} // namespace

QString describeOutcome(const ArchiveOutcome& outcome)
{
    switch (outcome.status) {
    case ArchiveOutcome::NotListedYet:
        return QString();
    case ArchiveOutcome::Listed:
        return QStringLiteral("Listed: %1").arg(files(outcome.rows));
    case ArchiveOutcome::ListedPartly:
        return QStringLiteral("Listed partly (%1): %2").arg(files(outcome.rows), outcome.reason);
    case ArchiveOutcome::Failed:
    // Failed and NotReached share one wording and differ only by the reason text.
    case ArchiveOutcome::NotReached:
        return QStringLiteral("Not listed: %1").arg(outcome.reason);
    }
    // Reached only for a status outside the enumerators, which gives an empty line.
    return QString();
}

ArchiveOutcome notReachedOutcome()
{
    ArchiveOutcome outcome;
    outcome.status = ArchiveOutcome::NotReached;
    outcome.exitCode = -1; // no archiver was started for it
    outcome.reason = QStringLiteral("the run was stopped");
    return outcome;
}

} // namespace corvane
