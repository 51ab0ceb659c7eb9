// The "Load Sample/Example Zips" and "Help" commands.
#include "ui/main_window.h"

#include "core/report/operation.h"
#include "core/report/procedure.h"
#include "core/samples/samples.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "ui/startup_routines.h"

namespace corvane {

namespace {
} // namespace

// Adds the recorded samples to the archive list as the step SamplesStep::AddSamples of a Procedure
// built on m_errors.
void MainWindow::loadSamples()
{
    Procedure p(m_errors);
    p.run(SamplesStep::AddSamples, [&] { addRecordedSamples(m_platform, *m_archiveList); });
}

void MainWindow::showHelp()
{
    Procedure p(m_errors);
    p.run(HelpStep::ShowHelp, [&] {
        // The text is the contact message ending in the home page address plus "/contact/", shown
        // with no title, no icon and only an OK button.
        m_platform.messageBox->show(QStringLiteral("Questions? Please contact Team Harrowdel at ") + HomePageAddress +
                                        QStringLiteral("/contact/"),
                                    QString(), MessageBox::NoIcon, MessageBox::OkOnly, MessageBox::Ok);
    });
}

} // namespace corvane
