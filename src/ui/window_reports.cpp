/*
 * Turns a failure into the report text the window shows and puts that text in a warning message
 * box. reportLocation and reportLine pick the procedure location and line for the failure's step
 * by dispatching on the step's type to the matching locationOf and lineOf overloads.
 * windowReportText joins those with the failure's description through procedureErrorText, and
 * showErrorReport shows the result. MessageBoxErrorSink routes each failure reported to it through
 * that same path, using the box it was given.
 */
#include "ui/window_reports.h"

#include "platform/message_box.h"

#include <variant>

namespace corvane {

namespace {

// Each task's procedure location and each step's line. A step missing
// from a switch is a compiler warning (and an error in the test build).

QString locationOf(StartupStep::Step)
{
    // Every startup step gets this one location, so the parameter goes unnamed; only the line
    // varies by step.
    return QStringLiteral("in Trelmix2021/08/31.Form1.Form_Load ");
}

int lineOf(StartupStep::Step step)
{
    // Each case returns, so control leaves the switch only for a value no case matches.
    switch (step) {
    case StartupStep::ApplySkin:
        return 100;
    case StartupStep::TestPointerPicture:
        return 104;
    case StartupStep::LoadPointerPicture:
        return 106;
    case StartupStep::VisitHomePage:
        return 108;
    case StartupStep::RecordSamples:
        return 108;
    case StartupStep::RecordSamplesAgain:
        return 124;
    case StartupStep::SetTitleAndIcon:
        return 126;
    case StartupStep::ArchiveListHeader:
        return 128;
    case StartupStep::ArchiveListWidth:
        return 130;
    case StartupStep::ResultsHeader:
        return 132;
    case StartupStep::ResultsWidth:
        return 134;
    }
    return 0;
}

QString locationOf(ClosingStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.Form_QueryUnload ");
}

int lineOf(ClosingStep::Step step)
{
    switch (step) {
    case ClosingStep::FirstYield:
        return 102;
    case ClosingStep::SecondYield:
        return 104;
    }
    return 0;
}

QString locationOf(AddFilesStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.PushButton1_Click ");
}

int lineOf(AddFilesStep::Step step)
{
    switch (step) {
    case AddFilesStep::AskForFiles:
        return 108;
    case AddFilesStep::TestCancelled:
        return 110;
    case AddFilesStep::FormEntries:
        return 112;
    case AddFilesStep::AppendEntries:
        return 114;
    }
    return 0;
}

QString locationOf(ListingStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.PushButton2_Click ");
}

// The listing run's lines are all distinct and rise in case order, from TestBusy at 100 to
// ClearBusy at 166. For example, ExtractArchive reports 144.
int lineOf(ListingStep::Step step)
{
    switch (step) {
    case ListingStep::TestBusy:
        return 100;
    case ListingStep::SetBusy:
        return 102;
    case ListingStep::TestEmptyList:
        return 104;
    case ListingStep::ShowBusyPointer:
        return 106;
    case ListingStep::MakeRunFolder:
        return 108;
    case ListingStep::EmptyScratchFolder:
        return 110;
    case ListingStep::MakeScratchFolder:
        return 114;
    case ListingStep::StageLibrary:
        return 116;
    case ListingStep::StageProgram:
        return 122;
    case ListingStep::ChooseArchiver:
        return 128;
    case ListingStep::ClearResults:
        return 130;
    case ListingStep::CountArchives:
        return 132;
    case ListingStep::ShowBusyPointerAgain:
        return 136;
    case ListingStep::ShowShare:
        return 138;
    case ListingStep::TakeArchivePath:
        return 140;
    case ListingStep::FormArguments:
        return 142;
    case ListingStep::ExtractArchive:
        return 144;
    case ListingStep::WalkExtractedTree:
        return 146;
    case ListingStep::TestScratchFolder:
        return 148;
    case ListingStep::RemoveScratchFolder:
        return 150;
    case ListingStep::DeleteProgram:
        return 154;
    case ListingStep::DeleteLibrary:
        return 156;
    case ListingStep::ShowDefaultPointer:
        return 158;
    case ListingStep::ResetShare:
        return 160;
    case ListingStep::ResetCaption:
        return 162;
    case ListingStep::ShowDone:
        return 164;
    case ListingStep::ClearBusy:
        return 166;
    }
    return 0;
}

QString locationOf(CopyStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.PushButton3_Click ");
}

int lineOf(CopyStep::Step step)
{
    switch (step) {
    case CopyStep::CopyCheckedRows:
        return 100;
    case CopyStep::ShowCopied:
        return 108;
    }
    return 0;
}

QString locationOf(AddFolderStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.PushButton4_Click ");
}

int lineOf(AddFolderStep::Step step)
{
    switch (step) {
    case AddFolderStep::AskForExtension:
        return 100;
    case AddFolderStep::SaveExtension:
        return 102;
    case AddFolderStep::AskForFolder:
        return 104;
    case AddFolderStep::SaveFolder:
        return 106;
    case AddFolderStep::ShowBusyPointer:
        return 108;
    case AddFolderStep::StartFolderList:
        return 110;
    case AddFolderStep::SearchTree:
        return 112;
    case AddFolderStep::KeepWindowPainted:
        return 114;
    case AddFolderStep::TakeFolderFiles:
        return 116;
    case AddFolderStep::TestFile:
        return 118;
    case AddFolderStep::CollectFile:
        return 120;
    case AddFolderStep::AppendFolderFiles:
        return 122;
    case AddFolderStep::ShowDefaultPointer:
        return 333;
    }
    return 0;
}

QString locationOf(ClearArchiveListStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.PushButton5_Click ");
}

int lineOf(ClearArchiveListStep::Step step)
{
    switch (step) {
    case ClearArchiveListStep::Clear:
        return 100;
    }
    return 0;
}

QString locationOf(SaveStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.PushButton6_Click ");
}

int lineOf(SaveStep::Step step)
{
    switch (step) {
    case SaveStep::AskForName:
        return 108;
    case SaveStep::TestPresent:
        return 114;
    case SaveStep::AskOverwrite:
        return 116;
    case SaveStep::ShowBusyPointer:
        return 126;
    case SaveStep::OpenFile:
        return 128;
    case SaveStep::YieldBeforeRow:
        return 134;
    case SaveStep::WriteRow:
        return 136;
    case SaveStep::Commit:
        return 140;
    case SaveStep::ShowArrowPointer:
        return 142;
    }
    return 0;
}

QString locationOf(ClearResultsStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.PushButton7_Click ");
}

int lineOf(ClearResultsStep::Step step)
{
    switch (step) {
    case ClearResultsStep::Clear:
        return 100;
    }
    return 0;
}

QString locationOf(SamplesStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.PushButton8_Click ");
}

int lineOf(SamplesStep::Step step)
{
    switch (step) {
    case SamplesStep::AddSamples:
        return 100;
    }
    return 0;
}

QString locationOf(HelpStep::Step)
{
    return QStringLiteral("in Trelmix2021/08/31.Form1.PushButton9_Click ");
}

int lineOf(HelpStep::Step step)
{
    switch (step) {
    case HelpStep::ShowHelp:
        return 100;
    }
    return 0;
}

QString locationOf(FolderSearchStep::Step)
{
    return QStringLiteral("in PemroseTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
}

int lineOf(FolderSearchStep::Step step)
{
    // Lines rise with each case, from Start at 100 to AppendFolder at 124.
    switch (step) {
    case FolderSearchStep::Start:
        return 100;
    case FolderSearchStep::TestFolder:
        return 104;
    case FolderSearchStep::YieldForFolder:
        return 106;
    case FolderSearchStep::TestSystemFolder:
        return 108;
    case FolderSearchStep::ListFolder:
        return 110;
    case FolderSearchStep::YieldForEntry:
        return 112;
    case FolderSearchStep::TestName:
        return 114;
    case FolderSearchStep::KeepFolder:
        return 116;
    case FolderSearchStep::TestDeeper:
        return 118;
    case FolderSearchStep::SearchDeeper:
        return 120;
    case FolderSearchStep::AppendFolder:
        return 124;
    }
    return 0;
}

} // namespace

QString reportLocation(const Operation& step)
{
    // std::visit passes the variant's active alternative to the generic lambda, and overload
    // resolution on its type picks the locationOf for that step enum. An alternative with no
    // matching overload therefore fails to compile instead of reporting a wrong location. For
    // example, a ListingStep value yields the PushButton2_Click location.
    return std::visit([](auto s) { return locationOf(s); }, step);
}

int reportLine(const Operation& step)
{
    // This uses the same dispatch as reportLocation, so a ListingStep::ExtractArchive step gives
    // 144.
    return std::visit([](auto s) { return lineOf(s); }, step);
}

QString procedureErrorText(const QString& location, int line, const QString& description)
{
    QString text = description;
    text += QStringLiteral("\r\n");
    text += location;
    text += QStringLiteral("at line ");
    text += QString::number(line);
    text += QStringLiteral("\r\r");
    text += QStringLiteral("Please email screenshot of this message to ");
    text += SupportEmail;
    return text;
}

QString windowReportText(const Failure& failure)
{
    // Location and line come from the same operation, so a report always names one step's pair.
    return procedureErrorText(reportLocation(failure.operation), reportLine(failure.operation), failure.description);
}

void showErrorReport(MessageBox& box, const Failure& failure)
{
    // The shown text comes from windowReportText, so the box and any other caller of that function
    // produce identical bytes.
    box.show(windowReportText(failure), QStringLiteral("Application Error"), MessageBox::Warning, MessageBox::OkOnly,
             MessageBox::Ok);
}

void MessageBoxErrorSink::report(const Failure& failure)
{
    // m_box is a reference bound at construction, so the box must outlive this sink; each failure
    // reported is shown in it.
    showErrorReport(m_box, failure);
}

} // namespace corvane
