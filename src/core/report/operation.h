#pragma once

#include <cstdint>
#include <variant>

namespace corvane {

// What Corvane was doing when something failed. Each task that reports a
// failure and goes on (see procedure.h) has its steps, named here in the
// order they run; the step's type tells the task. How a failure is shown
// is the business of whoever receives it: the window words it in its
// report box (ui/window_reports.h), the command-line lister by path and
// reason alone.

// Starting the window.
namespace StartupStep {
enum Step : uint8_t {
    ApplySkin,
    TestPointerPicture,
    LoadPointerPicture,
    VisitHomePage,
    RecordSamples,
    RecordSamplesAgain,
    SetTitleAndIcon,
    ArchiveListHeader,
    ArchiveListWidth,
    ResultsHeader,
    ResultsWidth,
};
}

// Closing the window.
namespace ClosingStep {
enum Step : uint8_t { FirstYield, SecondYield };
}

// Adding archives chosen in the file dialog.
namespace AddFilesStep {
enum Step : uint8_t { AskForFiles, TestCancelled, FormEntries, AppendEntries };
}

// A listing run.
namespace ListingStep {
enum Step : uint8_t {
    TestBusy,
    SetBusy,
    TestEmptyList,
    ShowBusyPointer,
    MakeRunFolder,
    EmptyScratchFolder,
    MakeScratchFolder,
    StageLibrary,
    StageProgram,
    ChooseArchiver,
    ClearResults,
    CountArchives,
    ShowBusyPointerAgain,
    ShowShare,
    TakeArchivePath,
    FormArguments,
    ExtractArchive,
    WalkExtractedTree,
    TestScratchFolder,
    RemoveScratchFolder,
    DeleteProgram,
    DeleteLibrary,
    ShowDefaultPointer,
    ResetShare,
    ResetCaption,
    ShowDone,
    ClearBusy,
};
}

// Copying the ticked rows.
namespace CopyStep {
enum Step : uint8_t { CopyCheckedRows, ShowCopied };
}

// Adding the archives of a folder tree by their extension.
namespace AddFolderStep {
enum Step : uint8_t {
    AskForExtension,
    SaveExtension,
    AskForFolder,
    SaveFolder,
    ShowBusyPointer,
    StartFolderList,
    SearchTree,
    KeepWindowPainted,
    TakeFolderFiles,
    TestFile,
    CollectFile,
    AppendFolderFiles,
    ShowDefaultPointer,
};
}

// Clearing the archive list.
namespace ClearArchiveListStep {
enum Step : uint8_t { Clear };
}

// Saving the ticked rows to a file.
namespace SaveStep {
enum Step : uint8_t {
    AskForName,
    TestPresent,
    AskOverwrite,
    ShowBusyPointer,
    OpenFile,
    YieldBeforeRow,
    WriteRow,
    Commit,
    ShowArrowPointer,
};
}

// Clearing the results.
namespace ClearResultsStep {
enum Step : uint8_t { Clear };
}

// Adding the recorded sample archives.
namespace SamplesStep {
enum Step : uint8_t { AddSamples };
}

// Showing the help text.
namespace HelpStep {
enum Step : uint8_t { ShowHelp };
}

// Searching a folder tree (for archives to add, or an extracted archive's
// files to list).
namespace FolderSearchStep {
enum Step : uint8_t {
    Start,
    TestFolder,
    YieldForFolder,
    TestSystemFolder,
    ListFolder,
    YieldForEntry,
    TestName,
    KeepFolder,
    TestDeeper,
    SearchDeeper,
    AppendFolder,
};
}

// One step of one task.
using Operation = std::variant<StartupStep::Step, ClosingStep::Step, AddFilesStep::Step, ListingStep::Step,
                               CopyStep::Step, AddFolderStep::Step, ClearArchiveListStep::Step, SaveStep::Step,
                               ClearResultsStep::Step, SamplesStep::Step, HelpStep::Step, FolderSearchStep::Step>;

} // namespace corvane
