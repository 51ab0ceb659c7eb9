/*
 * Keeps the fixed texts that error reports show: a location string for each reporting procedure,
 * and, for each task, an unnamed int enum that gives each step the number a report prints.
 */
#pragma once

#include <QString>

namespace corvane {

// The procedure locations that error reports show. Users send screenshots of
// these reports to support, who look the procedure up by this exact text, so
// each stays byte for byte as it is, trailing blank included.
namespace ReportLocation {
// Because it is inline const, each string is one object shared by every file that includes this
// header.
inline const QString WindowStartup = QStringLiteral("in Trelmix2021/08/31.Form1.Form_Load ");
inline const QString WindowClosing = QStringLiteral("in Trelmix2021/08/31.Form1.Form_QueryUnload ");
inline const QString AddFilesByDialog = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton1_Click ");
inline const QString StartListing = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton2_Click ");
inline const QString CopyResults = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton3_Click ");
inline const QString AddFolderTree = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton4_Click ");
inline const QString ClearArchiveList = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton5_Click ");
inline const QString SaveResults = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton6_Click ");
inline const QString ClearResults = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton7_Click ");
inline const QString LoadSamples = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton8_Click ");
inline const QString Help = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton9_Click ");
inline const QString FolderSearch = QStringLiteral("in PemroseTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
} // namespace ReportLocation

// The numbered steps of each reporting procedure. A report names the step
// that failed by its number, so the numbers stay as they are.

namespace StartupStep {
// Being an unnamed enum, each name converts to int by itself. The numbers are not consecutive, so
// a step's number must be taken from its name and never worked out from its place in the list.
enum : int {
    ApplySkin = 100,
    TestPointerPicture = 104,
    LoadPointerPicture = 106,
    VisitHomePage = 108,
    RecordSamples = 108,
    RecordSamplesAgain = 124,
    SetTitleAndIcon = 126,
    ArchiveListHeader = 128,
    ArchiveListWidth = 130,
    ResultsHeader = 132,
    ResultsWidth = 134,
    CreateUnzipWrapper = 136,
};
}

namespace ClosingStep {
// Closing numbers the release of the unzip wrapper 100, ahead of the two yields.
enum : int { ReleaseUnzipWrapper = 100, FirstYield = 102, SecondYield = 104 };
}

namespace AddFilesStep {
// Adding files begins its numbers at 108, not 100.
enum : int { AskForFiles = 108, TestCancelled = 110, FormEntries = 112, AppendEntries = 114 };
}

namespace ListingStep {
// The listing steps rise from 100 to 166 in the order listed. Some numbers jump by more than two,
// such as 110 to 114 and 150 to 154.
enum : int {
    TestBusy = 100,
    SetBusy = 102,
    TestEmptyList = 104,
    ShowBusyPointer = 106,
    MakeRunFolder = 108,
    EmptyScratchFolder = 110,
    MakeScratchFolder = 114,
    StageLibrary = 116,
    StageProgram = 122,
    ChooseArchiver = 128,
    ClearResults = 130,
    CountArchives = 132,
    ShowBusyPointerAgain = 136,
    ShowShare = 138,
    TakeArchivePath = 140,
    FormArguments = 142,
    ExtractArchive = 144,
    WalkExtractedTree = 146,
    TestScratchFolder = 148,
    RemoveScratchFolder = 150,
    DeleteProgram = 154,
    DeleteLibrary = 156,
    ShowDefaultPointer = 158,
    ResetShare = 160,
    ResetCaption = 162,
    ShowDone = 164,
    ClearBusy = 166,
};
}

namespace CopyStep {
enum : int { CopyCheckedRows = 100, ShowCopied = 108 };
}

namespace AddFolderStep {
// These rise by two from 100 to 122, and the last step carries 333, which stays as it is like
// every other number here.
enum : int {
    AskForExtension = 100,
    SaveExtension = 102,
    AskForFolder = 104,
    SaveFolder = 106,
    ShowBusyPointer = 108,
    StartFolderList = 110,
    SearchTree = 112,
    KeepWindowPainted = 114,
    TakeFolderFiles = 116,
    TestFile = 118,
    CollectFile = 120,
    AppendFolderFiles = 122,
    ShowDefaultPointer = 333,
};
}

namespace ClearArchiveListStep {
enum : int { Clear = 100 };
}

namespace SaveStep {
// Saving begins at 108 and rises with gaps to 142.
enum : int {
    AskForName = 108,
    TestPresent = 114,
    AskOverwrite = 116,
    ShowBusyPointer = 126,
    OpenFile = 128,
    YieldBeforeRow = 134,
    WriteRow = 136,
    Commit = 140,
    ShowArrowPointer = 142,
};
}

namespace ClearResultsStep {
// Each one-step task here and below numbers its single step 100.
enum : int { Clear = 100 };
}

namespace SamplesStep {
enum : int { AddSamples = 100 };
}

namespace HelpStep {
enum : int { ShowHelp = 100 };
}

namespace FolderSearchStep {
// The folder search rises from 100 to 124, skipping 102 and 122.
enum : int {
    Start = 100,
    TestFolder = 104,
    YieldForFolder = 106,
    TestSystemFolder = 108,
    ListFolder = 110,
    YieldForEntry = 112,
    TestName = 114,
    KeepFolder = 116,
    TestDeeper = 118,
    SearchDeeper = 120,
    AppendFolder = 124,
};
}

} // namespace corvane
