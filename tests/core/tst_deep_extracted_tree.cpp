// Extracted trees whose paths go past the system's path limit, under a
// temporary folder whose own path is long already: the walk lists every file
// and fs::removeTree leaves nothing behind, whatever the depth. Also the walk
// of very wide levels with few descriptors to spare.
#include "core/listing/extracted_tree_walk.h"
#include "core/report/error_sink.h"
#include "core/results/row_sink.h"
#include "fake_platform.h"
#include "platform/file_system.h"
#include "platform/native_path.h"
#include "platform/unique_fd.h"
#include "ui/window_reports.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

// Rows kept as the bytes they stand for.
class ByteRows : public RowSink {
public:
    std::vector<std::string> rows;
    void appendRow(const QString& row) override { rows.push_back(encodeNativePath(row)); }
    void clearRows() override { rows.clear(); }
};

class RecordedErrors : public ErrorSink {
public:
    // Each failure as the window's report names it: location, line, description.
    QStringList reports;
    // The path and reason a command-line line is worded from.
    QList<Failure> parts;
    void report(const Failure& failure) override
    {
        reports << reportLocation(failure.operation) + QString::number(reportLine(failure.operation)) +
                       QLatin1Char(' ') + failure.description;
        parts << failure;
    }
};

// Makes the folder `name` inside parent and opens it.
UniqueFd makeFolderAt(int parent, const std::string& name)
{
    if (::mkdirat(parent, name.c_str(), 0700) != 0)
        return UniqueFd();
    return UniqueFd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool makeFileAt(int parent, const std::string& name)
{
    const UniqueFd fd(::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    return fd.isValid() && ::write(fd.get(), "x", 1) == 1;
}

bool existsAt(int parent, const std::string& name)
{
    struct stat st {};
    return ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Lowers the soft descriptor limit for a while (1024 is the usual default).
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min(soft, m_saved.rlim_max);
        m_ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

// A temporary folder with a long chain of folders below it; the test's trees
// are built inside the chain by bytes. Whatever is left is removed with the
// system's own tool, so a failing removal under test leaves nothing either.
class LongBase {
public:
    // `levels` folders of 250 bytes each below the temporary folder.
    explicit LongBase(int levels)
    {
        m_dir.setAutoRemove(false);
        m_path = m_dir.path();
        m_fd = UniqueFd(::open(encodeNativePath(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (int i = 0; i < levels && m_fd.isValid(); ++i) {
            const std::string name = std::to_string(i) + std::string(250 - std::to_string(i).size(), 'b');
            m_fd = makeFolderAt(m_fd.get(), name);
            m_path += QLatin1Char('/') + decodeNativePath(name);
        }
    }
    ~LongBase()
    {
        m_fd.reset();
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), m_dir.path()});
    }
    bool isValid() const { return m_fd.isValid(); }
    int fd() const { return m_fd.get(); }
    const QString& path() const { return m_path; }
    QString top() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    UniqueFd m_fd;
    QString m_path;
};

// Builds a chain of `levels` folders named n below the scratch folder
// "tempUnzip" inside base; each level holds a file "f".
bool buildChain(const LongBase& base, int levels, const std::string& n)
{
    UniqueFd at = makeFolderAt(base.fd(), "tempUnzip");
    for (int i = 0; at.isValid() && i <= levels; ++i) {
        if (!makeFileAt(at.get(), "f"))
            return false;
        if (i < levels)
            at = makeFolderAt(at.get(), n);
    }
    return at.isValid();
}

} // namespace

class TestDeepExtractedTree : public QObject {
    Q_OBJECT
private slots:
    void deepTreesAreListedCompletely_data()
    {
        QTest::addColumn<int>("baseLevels");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QByteArray>("name");
        // 10 x 251 bytes above the scratch folder: some 2,540 bytes.
        QTest::newRow("2,200 levels of one byte") << 10 << 2200 << QByteArray("d");
        QTest::newRow("20 levels of 240 bytes") << 10 << 20 << QByteArray(240, 'n');
        QTest::newRow("20 levels of 200 bytes, not UTF-8") << 10 << 20 << QByteArray(200, '\xe9');
        // The scratch folder's own path is past the limit.
        QTest::newRow("scratch folder past the limit") << 17 << 3 << QByteArray("d");
    }
    void deepTreesAreListedCompletely()
    {
        QFETCH(int, baseLevels);
        QFETCH(int, levels);
        QFETCH(QByteArray, name);
        const std::string n = name.toStdString();
        LongBase base(baseLevels);
        QVERIFY(base.isValid() && buildChain(base, levels, n));
        const QString scratch = base.path() + QStringLiteral("/tempUnzip");
        QVERIFY(encodeNativePath(scratch).size() + size_t(levels) * (n.size() + 1) > 4096);

        // Deeper than the usual descriptor limit would allow with one handle
        // per level.
        DescriptorLimit limit(1024);
        QVERIFY(limit.ok());
        FakeEventPump pump;
        ByteRows rows;
        RecordedErrors errors;
        walkExtractedTree(scratch, QStringLiteral("A.zip"), rows, pump, errors);
        QCOMPARE(errors.reports, QStringList());
        QCOMPARE(rows.rows.size(), size_t(levels) + 1);
        std::string expected = "A.zip/";
        for (int i = 0; i <= levels; ++i) {
            if (rows.rows[i] != expected + "f")
                QFAIL(qPrintable(QStringLiteral("row %1 is wrong").arg(i)));
            expected += n + "/";
        }
    }

    void deepTreesAreRemovedCompletely_data() { deepTreesAreListedCompletely_data(); }
    void deepTreesAreRemovedCompletely()
    {
        QFETCH(int, baseLevels);
        QFETCH(int, levels);
        QFETCH(QByteArray, name);
        LongBase base(baseLevels);
        QVERIFY(base.isValid() && buildChain(base, levels, name.toStdString()));
        DescriptorLimit limit(1024);
        QVERIFY(limit.ok());
        fs::removeTree(base.path() + QStringLiteral("/tempUnzip"));
        QVERIFY(!existsAt(base.fd(), "tempUnzip"));
    }

    // A wide tree: every folder of a level is walked while only a few
    // descriptors are free; the rows are complete and in order.
    void wideLevelsWithFewDescriptors_data()
    {
        QTest::addColumn<int>("spare");
        QTest::newRow("limit of 64") << -1;
        QTest::newRow("3 descriptors to spare") << 3;
    }
    void wideLevelsWithFewDescriptors()
    {
        QFETCH(int, spare);
        QTemporaryDir dir;
        const int folders = 300;
        std::vector<std::string> expectedTop;
        std::vector<std::string> expectedBelow;
        std::vector<std::string> expectedDeepest;
        {
            const UniqueFd root(::open(encodeNativePath(dir.path()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            const UniqueFd scratch = makeFolderAt(root.get(), "tempUnzip");
            QVERIFY(scratch.isValid());
            for (int i = 0; i < folders; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "w%04d", i);
                const UniqueFd w = makeFolderAt(scratch.get(), name);
                QVERIFY(w.isValid() && makeFileAt(w.get(), "a.txt"));
                const UniqueFd s = makeFolderAt(w.get(), "s");
                QVERIFY(s.isValid() && makeFileAt(s.get(), "x.exe"));
                const UniqueFd t = makeFolderAt(s.get(), "t");
                QVERIFY(t.isValid() && makeFileAt(t.get(), "y.exe"));
                expectedTop.push_back(std::string("A.zip/") + name + "/a.txt");
                expectedBelow.push_back(std::string("A.zip/") + name + "/s/x.exe");
                expectedDeepest.push_back(std::string("A.zip/") + name + "/s/t/y.exe");
            }
        }
        std::vector<std::string> expected = expectedTop;
        expected.insert(expected.end(), expectedBelow.begin(), expectedBelow.end());
        expected.insert(expected.end(), expectedDeepest.begin(), expectedDeepest.end());

        FakeEventPump pump;
        ByteRows rows;
        RecordedErrors errors;
        {
            DescriptorLimit limit(64);
            QVERIFY(limit.ok());
            // Take every free descriptor but `spare`.
            std::vector<UniqueFd> taken;
            if (spare >= 0) {
                for (;;) {
                    UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                    if (!fd.isValid())
                        break;
                    taken.push_back(std::move(fd));
                }
                QCOMPARE(errno, EMFILE);
                QVERIFY(taken.size() > size_t(spare));
                taken.resize(taken.size() - size_t(spare));
            }
            walkExtractedTree(dir.path() + QStringLiteral("/tempUnzip"), QStringLiteral("A.zip"), rows, pump, errors);
        }
        QCOMPARE(errors.reports, QStringList());
        QCOMPARE(rows.rows.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(rows.rows[i], expected[i]);
    }

    // With no descriptor to spare for a folder, the walk reports it under the
    // folder search's location and goes on with what it could read.
    void aFolderThatCannotBeOpenedIsReported()
    {
        QTemporaryDir dir;
        const std::string s = encodeNativePath(dir.path()) + "/tempUnzip";
        {
            const UniqueFd root(::open(encodeNativePath(dir.path()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            const UniqueFd scratch = makeFolderAt(root.get(), "tempUnzip");
            QVERIFY(scratch.isValid() && makeFileAt(scratch.get(), "top.txt"));
            const UniqueFd sub = makeFolderAt(scratch.get(), "sub");
            QVERIFY(sub.isValid() && makeFileAt(sub.get(), "x.txt"));
        }
        FakeEventPump pump;
        ByteRows rows;
        RecordedErrors errors;
        {
            DescriptorLimit limit(64);
            QVERIFY(limit.ok());
            std::vector<UniqueFd> taken;
            for (;;) {
                UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
                if (!fd.isValid())
                    break;
                taken.push_back(std::move(fd));
            }
            QVERIFY(!taken.empty());
            taken.pop_back(); // one for the scratch folder
            walkExtractedTree(decodeNativePath(s), QStringLiteral("A.zip"), rows, pump, errors);
        }
        QCOMPARE(rows.rows, std::vector<std::string>{"A.zip/top.txt"});
        QCOMPARE(errors.reports.size(), 1);
        QVERIFY2(errors.reports.at(0).startsWith(
                     QStringLiteral("in PemroseTitle2021/08/31.AddFolder.GetSubDirectories2016 110 ")),
                 qPrintable(errors.reports.at(0)));
        QVERIFY2(errors.reports.at(0).endsWith(decodeNativePath(s) + QStringLiteral("/sub")),
                 qPrintable(errors.reports.at(0)));
        // For a command-line line: the archive as given and the folder
        // inside it, never the scratch folder.
        QCOMPARE(errors.parts.size(), 1);
        QCOMPARE(errors.parts.at(0).subject, QStringLiteral("A.zip"));
        QCOMPARE(errors.parts.at(0).reason, QStringLiteral("Too many open files (folder sub inside the archive)"));
    }
};

QTEST_MAIN(TestDeepExtractedTree)
#include "tst_deep_extracted_tree.moc"
