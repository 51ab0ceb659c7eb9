// "Start Listing Contents": the window hands the run its lists, its progress
// bar and its error reports, shows the busy pointer while the run works and
// says "Done." at its end.
#include "ui/main_window.h"

#include "core/listing/listing_run.h"
#include "core/listing/nested_archives.h"
#include "core/samples/settings.h"
#include "platform/message_box.h"
#include "platform/platform.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QThread>
#include <QTreeView>

#include <algorithm>

namespace corvane {

void MainWindow::startListing()
{
    // A number of jobs chosen while the last run was at work counts from
    // this run on.
    if (m_chosenJobs > 0)
        m_listingRun->setJobs(m_chosenJobs);
    // Likewise the nested choice.
    if (m_nestedChoice) {
        NestedOptions nested;
        nested.depth = m_nestedChoice->isChecked() ? m_nestedDepth : 0;
        if (!m_nestedExtensions.isEmpty())
            nested.extensions = m_nestedExtensions;
        m_listingRun->setNested(nested);
    }
    m_listingRun->start();
}

void MainWindow::applyExtractionSettings()
{
    // How many archivers run at once (1 to 8; default one per core, at most
    // 4; "0" or no number: the default) and
    // whether they extract in a RAM folder when it has room (default yes),
    // and whether one archiver extracts a batch of small archives (default
    // yes). None changes the rows, only how fast they come.
    int jobs = ListingRun::defaultJobs();
    bool ram = true;
    bool batches = true;
    try {
        bool number = false;
        const int n =
            readSetting(*m_platform.settings, QStringLiteral("ExtractionJobs"), QString::number(jobs)).toInt(&number);
        if (number && n > 0)
            jobs = n;
        ram =
            readSetting(*m_platform.settings, QStringLiteral("RamScratch"), QStringLiteral("1")) != QLatin1String("0");
        batches = readSetting(*m_platform.settings, QStringLiteral("BatchExtraction"), QStringLiteral("1")) !=
                  QLatin1String("0");
    } catch (const std::exception&) {
        // An unreadable setting keeps the default.
    }
    m_listingRun->setJobs(jobs);
    m_listingRun->setRamScratch(ram);
    m_listingRun->setBatching(batches);
    m_listingRun->setIndexReaders(std::max(1, QThread::idealThreadCount() - 1));
}

void MainWindow::buildIndexChoice()
{
    // Off unless the user turned it on: the window extracts every archive.
    m_indexChoice = new QAction(QStringLiteral("Read archive indexes only (faster)"), this);
    m_indexChoice->setCheckable(true);
    bool on = false;
    try {
        on =
            readSetting(*m_platform.settings, QStringLiteral("ReadIndexes"), QStringLiteral("0")) == QLatin1String("1");
    } catch (const std::exception&) {
        // An unreadable setting keeps the default.
    }
    m_indexChoice->setChecked(on);
    m_listingRun->setReadIndexes(on);
    connect(m_indexChoice, &QAction::toggled, this, [this](bool checked) {
        m_listingRun->setReadIndexes(checked);
        try {
            writeSetting(*m_platform.settings, QStringLiteral("ReadIndexes"),
                         checked ? QStringLiteral("1") : QStringLiteral("0"));
        } catch (const std::exception&) {
            // Not remembered; the choice still holds for this session.
        }
    });
    QPushButton* start = button(Button::StartListing);
    start->addAction(m_indexChoice);
    start->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The archive list's menu (made before this) ends with the same choice,
    // where people look for it too.
    auto* line = new QAction(m_archiveListView);
    line->setSeparator(true);
    m_archiveListView->addAction(line);
    m_archiveListView->addAction(m_indexChoice);
    buildNestedChoice();
    buildJobsChoice();
}

void MainWindow::buildNestedChoice()
{
    // Off unless the user turned it on: archives inside archives (and a
    // compressed tar's files) are then looked into, as deep as the
    // NestedArchiveDepth setting says (default 3), for the extensions of
    // NestedArchiveExtensions (blank or comma separated).
    m_nestedChoice = new QAction(QStringLiteral("Look inside archives within archives"), this);
    m_nestedChoice->setObjectName(QStringLiteral("nestedChoice"));
    m_nestedChoice->setCheckable(true);
    bool on = false;
    try {
        on = readSetting(*m_platform.settings, QStringLiteral("NestedArchives"), QStringLiteral("0")) ==
             QLatin1String("1");
        bool number = false;
        const int depth = readSetting(*m_platform.settings, QStringLiteral("NestedArchiveDepth"),
                                      QString::number(NestedOptions::DefaultDepth))
                              .toInt(&number);
        m_nestedDepth = number && depth >= 1 ? std::min(depth, NestedOptions::MostDepth) : NestedOptions::DefaultDepth;
        const QStringList extensions = parseNestedExtensions(
            readSetting(*m_platform.settings, QStringLiteral("NestedArchiveExtensions"), QString()));
        if (!extensions.isEmpty())
            m_nestedExtensions = extensions;
    } catch (const std::exception&) {
        // An unreadable setting keeps the default.
    }
    const auto apply = [this](bool checked) {
        NestedOptions nested;
        nested.depth = checked ? m_nestedDepth : 0;
        if (!m_nestedExtensions.isEmpty())
            nested.extensions = m_nestedExtensions;
        m_listingRun->setNested(nested); // nothing while a run is at work: the next run takes it
    };
    m_nestedChoice->setChecked(on);
    apply(on);
    connect(m_nestedChoice, &QAction::toggled, this, [this, apply](bool checked) {
        apply(checked);
        try {
            writeSetting(*m_platform.settings, QStringLiteral("NestedArchives"),
                         checked ? QStringLiteral("1") : QStringLiteral("0"));
        } catch (const std::exception&) {
            // Not remembered; the choice still holds for this session.
        }
    });
    button(Button::StartListing)->addAction(m_nestedChoice);
    m_archiveListView->addAction(m_nestedChoice);
}

void MainWindow::buildJobsChoice()
{
    // How many archivers a run may keep at work, beside the index choice in
    // both menus: a fixed number, or one per processor core ("0" in the
    // setting). The entry of the setting is checked; a number set by hand
    // that is none of these leaves every entry unchecked.
    QString saved;
    try {
        saved = readSetting(*m_platform.settings, QStringLiteral("ExtractionJobs"), QString());
    } catch (const std::exception&) {
        // An unreadable setting: the automatic choice, as the run makes it.
    }
    bool number = false;
    const int savedJobs = saved.toInt(&number);
    const bool automatic = !number || savedJobs <= 0;
    m_jobsMenu = new QMenu(QStringLiteral("Jobs"), this);
    m_jobsMenu->setObjectName(QStringLiteral("jobsMenu"));
    auto* group = new QActionGroup(m_jobsMenu);
    group->setExclusive(true);
    for (const int jobs : {1, 2, 4, 8, 0}) {
        const QString text =
            jobs > 0 ? QString::number(jobs) : QStringLiteral("Automatic (%1)").arg(ListingRun::defaultJobs());
        QAction* choice = m_jobsMenu->addAction(text);
        choice->setCheckable(true);
        choice->setActionGroup(group);
        choice->setChecked(jobs == 0 ? automatic : !automatic && savedJobs == jobs);
        connect(choice, &QAction::triggered, this, [this, jobs] {
            m_chosenJobs = jobs > 0 ? jobs : ListingRun::defaultJobs();
            m_listingRun->setJobs(m_chosenJobs); // nothing while a run is at work: the next run takes it
            try {
                writeSetting(*m_platform.settings, QStringLiteral("ExtractionJobs"), QString::number(jobs));
            } catch (const std::exception&) {
                // Not remembered; the choice still holds for this session.
            }
        });
    }
    button(Button::StartListing)->addAction(m_jobsMenu->menuAction());
    m_archiveListView->addAction(m_jobsMenu->menuAction());
}

void MainWindow::busyChanged(bool busy)
{
    // The first notice of a run (it comes again before every archive).
    if (busy && !m_runUnderWay)
        runBegins();
    setPointer(busy ? BusyPointer : DefaultPointer);
}

void MainWindow::runBegins()
{
    m_runUnderWay = true;
    m_runStopped = false;
    m_runEntries = m_archiveList->count();
    // A run starts a new results list: the removals from the old one have
    // no place to go back to.
    forgetUndo(true);
    // The new rows start at the left: a list scrolled sideways by the last
    // run would show their ends, or nothing at all.
    m_resultsView->horizontalScrollBar()->setValue(0);
}

void MainWindow::markArchivesNotReached()
{
    // The entries the run took on (those added meanwhile stand after them)
    // that never had their turn.
    const int entries = std::min(m_runEntries, m_archiveList->count());
    const ArchiveOutcome notReached = notReachedOutcome();
    for (int position = 1; position <= entries; ++position) {
        if (m_archiveList->outcomeAt(position).status == ArchiveOutcome::NotListedYet)
            m_archiveList->setOutcomeAt(position, notReached);
    }
}

void MainWindow::runFinished()
{
    m_progressBar->setToolTip(QString());
    if (m_runStopped)
        markArchivesNotReached();
    m_runUnderWay = false;
    m_platform.messageBox->show(QStringLiteral("Done."), QString(), MessageBox::NoIcon, MessageBox::OkOnly,
                                MessageBox::Ok);
}

} // namespace corvane
