// "Start Listing Contents": the window hands the run its lists, its progress
// bar and its error reports, shows the busy pointer while the run works and
// says "Done." at its end.
#include "ui/main_window.h"

#include "platform/message_box.h"
#include "platform/platform.h"

namespace corvane {

void MainWindow::startListing()
{
    m_listingRun->start();
}

void MainWindow::busyChanged(bool busy)
{
    setPointer(busy ? BusyPointer : DefaultPointer);
}

void MainWindow::runFinished()
{
    m_progressBar->setToolTip(QString());
    m_platform.messageBox->show(QStringLiteral("Done."), QString(), MessageBox::NoIcon, MessageBox::OkOnly,
                                MessageBox::Ok);
}

} // namespace corvane
