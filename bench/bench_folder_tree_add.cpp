// Folder-tree add on a large tree: builds 100,000 files in 10,000 folders in
// a temporary folder, runs "Add All Zip Files In Folder" headless on it, and
// prints its time beside the time of `find` on the same tree.
//
//   bench_folder_tree_add [folders-per-top-level (default 99)] [runs (default 3)]
#include "core/folder_tree/folder_search.h"
#include "fake_platform.h"
#include "platform/event_pump.h"
#include "platform/system_services.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace corvane;

namespace {

// With the default of 99 sub-folders, each of the 100 top folders plus its 99 sub-folders gets 10
// files: 100 × 100 = 10,000 folders and 100,000 files.
constexpr int TopFolders = 100;
constexpr int FilesPerFolder = 10;

// The real throttled pump, with a record of the longest stretch between two
// calls: the longest time the window could not repaint.
class MeasuringPump : public EventPump {
public:
    // The gap is taken before handing on to the inner pump, so each stretch runs from the start of
    // one call to the start of the next and includes the previous call's own event processing.
    void yield() override
    {
        note();
        m_inner.yield();
    }
    void yieldNow() override
    {
        note();
        m_inner.yieldNow();
    }
    // Call this right before the timed work: it starts the gap clock and clears the record of any
    // earlier run.
    void start()
    {
        m_gap.start();
        m_longest = 0;
        m_calls = 0;
    }
    // Records the stretch from the last yield to the end of the add, which is also time without
    // event processing; it counts as one more call in calls().
    void finish() { note(); }
    qint64 longestMs() const { return m_longest; }
    long long calls() const { return m_calls; }

private:
    void note()
    {
        ++m_calls;
        // restart() returns the milliseconds since the previous start and restarts in one step, so
        // no time falls between two stretches.
        m_longest = std::max(m_longest, m_gap.restart());
    }
    QtEventPump m_inner;
    QElapsedTimer m_gap;
    qint64 m_longest = 0;
    long long m_calls = 0;
};

// Files are created empty, and O_EXCL makes an existing file a failure rather than a second count.
// Any failing mkdir or open returns false at once, leaving folders and files at the counts so far
// and errno as that call set it, for perror in main.
bool makeTree(const QByteArray& root, int subFolders, long long& folders, long long& files)
{
    folders = 0;
    files = 0;
    auto makeFiles = [&](const QByteArray& dir) {
        for (int f = 0; f < FilesPerFolder; ++f) {
            const QByteArray path = dir + "/f" + QByteArray::number(f) + ".zip";
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0)
                return false;
            ::close(fd);
            ++files;
        }
        return true;
    };
    // Example with subFolders 2: d0 gets 10 files, then d0/s0 and d0/s1 get 10 each; over 100 top
    // folders that is 300 folders and 3,000 files.
    for (int t = 0; t < TopFolders; ++t) {
        const QByteArray top = root + "/d" + QByteArray::number(t);
        if (::mkdir(top.constData(), 0755) != 0 || !makeFiles(top))
            return false;
        ++folders;
        for (int s = 0; s < subFolders; ++s) {
            const QByteArray sub = top + "/s" + QByteArray::number(s);
            if (::mkdir(sub.constData(), 0755) != 0 || !makeFiles(sub))
                return false;
            ++folders;
        }
    }
    return true;
}

// With lines given, the output is kept and its newlines counted after exit, one per path found.
// Timed runs pass null so the output goes to the null device instead of being collected.
double findSeconds(const QString& root, qint64* lines)
{
    QProcess find;
    if (lines)
        find.setReadChannel(QProcess::StandardOutput);
    else
        find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    find.start(QStringLiteral("find"),
               {root, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-iname"), QStringLiteral("*.zip")});
    // -1 waits with no timeout.
    find.waitForFinished(-1);
    const double s = t.nsecsElapsed() / 1e9;
    if (lines)
        *lines = find.readAllStandardOutput().count('\n');
    return s;
}

// For a headless run, longestGapMs is -1 and yields is the fake pump's count.
struct AddRun {
    double seconds;
    int entries;
    qint64 longestGapMs;
    long long yields;
};

// One "Add All Zip Files In Folder" on root: shown selects the window on
// screen (offscreen platform) with the real throttled pump.
AddRun runAdd(const QString& root, bool shown)
{
    FakePlatform fake;
    MeasuringPump pump;
    // Headless, the fake platform keeps its own pump, which counts yields; shown, MeasuringPump
    // takes its place. start and finish run either way, but their results are used only when
    // shown.
    if (shown)
        fake.platform().pump = &pump;
    MainWindow form(fake.platform());
    if (shown) {
        form.show();
        QCoreApplication::processEvents();
    }
    // Answers are queued before the call: one for an input prompt and one for a folder choice.
    fake.dialogs.inputAnswers.push_back(QStringLiteral("zip"));
    fake.dialogs.folderAnswers.push_back(root);
    pump.start();
    QElapsedTimer t;
    t.start();
    form.addFolderTree();
    const double s = t.nsecsElapsed() / 1e9;
    pump.finish();
    // Any message box means the add reported something; only the first is printed.
    if (!fake.messageBox.shown.empty())
        std::fprintf(stderr, "unexpected report: %s\n", qPrintable(fake.messageBox.shown.front().text));
    return AddRun{s, form.archiveList().count(), shown ? pump.longestMs() : -1,
                  shown ? pump.calls() : fake.pump.yields};
}

// The search part alone: the sub-folder search of the whole tree.
double searchSeconds(const QString& root, qsizetype* folders)
{
    // The search runs with the fake pump and error sink, so no window or event processing falls
    // inside the time.
    FakePlatform fake;
    QStringList list{root + QLatin1Char('/')};
    QElapsedTimer t;
    t.start();
    extendWithSubfolders(list, true, fake.pump, fake.errors);
    const double s = t.nsecsElapsed() / 1e9;
    *folders = list.size();
    return s;
}

// Takes a copy because it sorts. With an even count it picks the upper middle value: four runs
// sorted {1,2,3,4} give 3. The caller's runs of at least 1 keep v from being empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The sub-folder count is not clamped. atoi of a non-number gives 0, and a negative count
    // skips the inner loop, so either way the tree is 100 folders of 10 files.
    const int subFolders = argc > 1 ? std::atoi(argv[1]) : 99;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    const QString root = tmp.path() + QStringLiteral("/tree");
    ::mkdir(QFile::encodeName(root).constData(), 0755);
    long long folders = 0;
    long long files = 0;
    QElapsedTimer build;
    build.start();
    if (!makeTree(QFile::encodeName(root), subFolders, folders, files)) {
        std::perror("building the tree");
        return 1;
    }
    std::printf("tree: %lld folders below the chosen one, %lld files (built in %.2f s) in %s\n", folders, files,
                build.nsecsElapsed() / 1e9, qPrintable(root));

    qint64 found = 0;
    // The first find reads the tree into the file-system cache so the timed runs start warm; found
    // should equal files.
    findSeconds(root, &found); // warms the cache, checks the count
    std::vector<double> findTimes;
    std::vector<double> headless;
    std::vector<double> onScreen;
    std::vector<double> searchOnly;
    qsizetype searched = 0;
    AddRun lastHeadless{};
    AddRun lastShown{};
    // Each round runs all four measurements in turn, so any drift in cache or load is spread over
    // all of them rather than landing on one.
    for (int r = 0; r < runs; ++r) {
        findTimes.push_back(findSeconds(root, nullptr));
        searchOnly.push_back(searchSeconds(root, &searched));
        lastHeadless = runAdd(root, false);
        headless.push_back(lastHeadless.seconds);
        lastShown = runAdd(root, true);
        onScreen.push_back(lastShown.seconds);
    }
    std::printf("find -type f -iname '*.zip'      : median %.3f s  (%lld paths)\n", median(findTimes), found);
    std::printf("folder-tree add, fake pump       : median %.3f s  (%d entries, %lld yields)\n", median(headless),
                lastHeadless.entries, lastHeadless.yields);
    std::printf("folder search alone, fake pump   : median %.3f s  (%lld folders)\n", median(searchOnly),
                static_cast<long long>(searched));
    std::printf("folder-tree add, shown, real pump: median %.3f s  (%d entries, longest stretch without "
                "event processing %lld ms)\n",
                median(onScreen), lastShown.entries, static_cast<long long>(lastShown.longestGapMs));
    std::printf("ratio to find (fake pump / shown): %.2f / %.2f\n", median(headless) / median(findTimes),
                median(onScreen) / median(findTimes));
    // Exit code 2 when either add listed a different number of entries than the files made.
    return (lastHeadless.entries == files && lastShown.entries == files) ? 0 : 2;
}
