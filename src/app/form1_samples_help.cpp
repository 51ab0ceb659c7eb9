// The "Load Sample/Example Zips" and "Help" commands.
#include "app/form1.h"

#include "app/procedure_error.h"
#include "app/samples.h"
#include "app/startup_routines.h"
#include "platform/message_box.h"
#include "platform/platform.h"

namespace {
// Location text for each command's Procedure.
const QString SamplesLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton8_Click ");
const QString HelpLocation = QStringLiteral("in Trelmix2021/08/31.Form1.PushButton9_Click ");
} // namespace

void Form1::PushButton8_Click()
{
    Procedure p(*m_platform.messageBox, SamplesLocation);
    // The whole sample load runs as a single step, number 100.
    p.run(100, [&] { LoadSamples(m_platform, *m_archiveList); });
}

void Form1::PushButton9_Click()
{
    Procedure p(*m_platform.messageBox, HelpLocation);
    // The help message has no title and no icon, and only an OK button.
    p.run(100, [&] {
        m_platform.messageBox->show(QStringLiteral("Questions? Please contact Team Harrowdel at ") + HomePageAddress +
                                        QStringLiteral("/contact/"),
                                    QString(), MessageBox::NoIcon, MessageBox::OkOnly, MessageBox::Ok);
    });
}
