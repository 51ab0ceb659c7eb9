/*
 * Test fixtures that drive a ListingRun end to end and record what it reports. Engine builds the
 * run from a Platform's services plus its own archive list, results store, progress bar and sink,
 * and serves as the run's observer, collecting started archives and outcomes. listAll waits in a
 * local event loop until the run finishes. RealArchiver plugs a real launcher and resource store
 * into the fake platform.
 */
#include "engine_fixture.h"

#include "platform/native_path.h"
#include "test_support.h"
#include "ui/window_reports.h"

#include <QEventLoop>

namespace corvane {

RealArchiver::RealArchiver()
{
    fp.platform().processes = &launcher;
    fp.platform().resources = &resources;
}

void RecordingSink::report(const Failure& failure)
{
    m_out << windowReportText(failure);
}

Engine::Engine(Platform& platform)
    : run(ListingServices{*platform.processes, *platform.resources, *platform.pump, platform.freeSpace}, archives,
          results, bar, *this, sink)
{
    run.setPollInterval(0);
}

ListingRun::Start Engine::listAll()
{
    const ListingRun::Start result = run.start();
    // The loop is entered only while the run still goes, so a run that ended inside start cannot
    // leave it waiting for a finished signal that already passed.
    if (result == ListingRun::Start::Started && run.isRunning()) {
        QEventLoop loop;
        QObject::connect(&run, &ListingRun::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return result;
}

QStringList Engine::rows() const
{
    return rowsOf(results);
}

void Engine::archiveStarting(int64_t index, int64_t, const QString& archive)
{
    started << archive;
    if (onArchiveStarting)
        onArchiveStarting(index, archive);
}

void Engine::archiveListed(int64_t, const QString&, const ArchiveOutcome& outcome)
{
    outcomes << outcome;
}

QStringList extractedRows(const QString& archive)
{
    RealEngine engine;
    engine.run.setReadIndexes(false);
    engine.archives.append(archive);
    engine.listAll();
    QStringList out;
    const QString prefix = archive + QLatin1Char('/');
    for (const QString& row : engine.rows())
        out << (row.startsWith(prefix) ? row.mid(prefix.size()) : QStringLiteral("<foreign row> ") + row);
    return out;
}

QList<QByteArray> bytesOf(const QStringList& rows)
{
    QList<QByteArray> out;
    for (const QString& row : rows) {
        const std::string b = encodeNativePath(row);
        out << QByteArray(b.data(), static_cast<qsizetype>(b.size()));
    }
    return out;
}

} // namespace corvane
