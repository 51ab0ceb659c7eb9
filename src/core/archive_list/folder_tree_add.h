#pragma once

namespace corvane {

class ArchiveListModel;
class EventPump;
class Procedure;
struct FolderTree;

// Appends the files of a searched tree that "Add All Zip Files In Folder"
// takes, folder by folder in the search's order, each folder's files as one
// insertion: every file that passes isAddableEntry ("~" names are never
// visited), its path cleaned of doubled separators. Failures go to the
// procedure's report under the folder-tree add's steps, and the add goes on.
void appendFoundArchives(FolderTree& tree, ArchiveListModel& list, EventPump& pump, Procedure& procedure);

} // namespace corvane
