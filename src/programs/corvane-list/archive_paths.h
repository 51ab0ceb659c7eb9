#pragma once

#include "core/archive_list/archive_list_model.h"
#include "platform/event_pump.h"
#include "programs/corvane-list/problem_report.h"

#include <QString>
#include <QStringList>

namespace corvane {

// Fills the archive list from the PATHs of the command line, in their order:
// a file is an archive to list; a folder is searched, sub-folders included,
// for files named "*." + one of the extensions exactly as the window's "Add
// All Zip Files In Folder" searches it, and what it finds follows in the
// search's order (each file once, whichever extensions it matches). A PATH that is missing, or neither a regular file
// nor a folder once links are followed (a FIFO, a device, a socket), is reported and left out: the archiver would wait
// forever on a FIFO.
void collectArchives(const QStringList& paths, const QStringList& extensions, ArchiveListModel& archives,
                     EventPump& pump, ProblemReport& problems);

// Appends the files that the folder search finds below folder.
void appendFolderTree(const QString& folder, const QStringList& extensions, ArchiveListModel& archives, EventPump& pump,
                      ProblemReport& problems);

} // namespace corvane
