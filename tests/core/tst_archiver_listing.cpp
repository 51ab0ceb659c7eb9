// The archiver's own listing against a real extraction: for every archive of
// the table, the carried 7-Zip lists it ("7z l -slt") and extracts it (a
// listing run without the index), and the rows read from the listing, when
// it gives any, must be byte for byte the extraction's, which must be the
// table's. Where the table says the listing gives nothing, it must give
// nothing and the extraction still the table's rows. A few listings written
// out by hand check the lines that must make the listing untrusted.
#include "core/index/archiver_listing.h"
#include "core/listing/run_folder.h"
#include "engine_fixture.h"
#include "platform/native_path.h"
#include "test_support.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <ctime>
#include <limits>

using namespace corvane;

namespace {

// Builds every archive the table names inside the folder given as its only argument. Gzip streams
// are assembled by hand: flag bit 8 adds a stored name and bit 4 an extra field, the body is raw
// deflate, and the trailer holds the CRC and length. zstd and dpkg-deb run as outside programs and
// must be on the path. Ar members are padded to an even length. Cpio entries use the 070701 header
// with 4-byte padding and end with a TRAILER!!! entry. split.gz.001 holds the stream's first 20
// bytes and .002 holds the rest.
const char* const FixtureScript = R"PY(
import sys, os, io, struct, zlib, lzma, bz2, stat, subprocess, tarfile, shutil
out = sys.argv[1]
def p(n): return os.path.join(out, n)
def write(n, b): open(p(n), 'wb').write(b)
t = io.BytesIO()
with tarfile.open(fileobj=t, mode='w') as tf:
    ti = tarfile.TarInfo('in.txt'); ti.size = 3; tf.addfile(ti, io.BytesIO(b'abc'))
tar = t.getvalue()
def gz(stored=None, data=b'hello\n', extra=False):
    head = b'\x1f\x8b\x08' + bytes([(8 if stored is not None else 0) | (4 if extra else 0)]) + b'\0' * 5 + b'\x03'
    if extra: head += b'\x02\x00ab'
    if stored is not None: head += stored + b'\0'
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return head + c.compress(data) + c.flush() + struct.pack('<II', zlib.crc32(data), len(data))
write('stored.tar.gz', gz(b'stored.tar', tar))
write('noname.tar.gz', gz(None, tar))
write('foo.tgz', gz(b'inner.tar', tar))
write('bare.tgz', gz())
write('.tgz', gz())
write('NOEXT', gz())
write('my_notes.txt.gz', gz())
write('extra-field.gz', gz(extra=True))
write('stored_underscore.gz', gz(b'with_underscore.txt'))
write('up.gz', gz(b'../../up.txt'))
write('slash.gz', gz(b'd/'))
write('dot-last.gz', gz(b'x/..'))
write('abs.gz', gz(b'/abs/dir/x.txt'))
write('newline.gz', gz(b'a\nb'))
write('dot.gz', gz(b'.'))
write('tilde.gz', gz(b'~t.txt'))
write('backslash.gz', gz(b'a\\b'))
write('utf8.gz', gz('caf\u00e9'.encode()))
write('misnamed.gz', lzma.compress(b'x'))
write('notarchive.gz', b'hello, not an archive\n')
write('empty.gz', b'')
g = gz(b'vol.txt', b'v' * 3000)
write('split.gz.001', g[:20]); write('split.gz.002', g[20:])
write('tail.gz', gz() + b'junk')
xz = lzma.compress(tar)
for n in ['x.tar.xz', 'data', 'a.b.XZ', 'q.txz', 'sp ace .xz', 't.xz.xz']:
    write(n, xz)
write('two.xz', xz + xz)
write('cut.xz', xz[:-10])
write('x.tar.bz2', bz2.compress(tar)); write('b.tbz', bz2.compress(tar)); write('nob', bz2.compress(tar))
for n in ['x.tar.zst', 'z.tzst', 'e.zstd']:
    subprocess.run(['zstd', '-q', '-', '-o', p(n)], input=tar, check=True)
pkg = p('pkg')
os.makedirs(pkg + '/DEBIAN'); os.makedirs(pkg + '/usr/share/doc/p')
open(pkg + '/DEBIAN/control', 'w').write('Package: p\nVersion: 1.0\nArchitecture: all\nMaintainer: m <m@m>\nDescription: d\n')
open(pkg + '/usr/share/doc/p/f', 'w').write('f\n')
for z in ['xz', 'gzip', 'zstd', 'none']:
    subprocess.run(['dpkg-deb', '--root-owner-group', '-Z' + z, '--build', pkg, p('pkg-%s.deb' % z)], check=True, stdout=subprocess.DEVNULL)
shutil.rmtree(pkg)
def ar(n, members):
    b = b'!<arch>\n'
    for name, data, mode in members:
        b += name.ljust(16) + b'0'.ljust(12) + b'0'.ljust(6) + b'0'.ljust(6) + mode.ljust(8) + str(len(data)).encode().ljust(10) + b'`\n'
        b += data + (b'\n' if len(data) % 2 else b'')
    write(n, b)
    return b
F = b'100644'
ar('dup.deb', [(b'debian-binary', b'2.0\n', F), (b'control.tar.xz', xz, F), (b'data.tar.xz', xz, F), (b'data.tar.xz', xz, F)])
ar('two-data.deb', [(b'debian-binary', b'2.0\n', F), (b'control.tar.xz', xz, F), (b'data.tar.xz', xz, F), (b'data.tar.gz', gz(), F)])
ar('bad-data.deb', [(b'debian-binary', b'2.0\n', F), (b'control.tar.xz', xz, F), (b'data.tar.xz', b'garbage!', F)])
d = ar('junk.deb', [(b'debian-binary', b'2.0\n', F), (b'control.tar.xz', xz, F), (b'data.tar.xz', xz, F)])
write('junk.deb', d + b'junkjunk')
write('cut.deb', d[:len(d) - 40])
ar('plain.a', [(b'a.o', b'x', F), (b'b.o', b'yy', F), (b'a.o', b'z', F), (b'~t.o', b'z', F), (b'../e.o', b'e', F)])
ar('typeless.a', [(b'm.txt', b'm', b'644')])
ar('link.a', [(b'l', b'a.txt', b'120777'), (b'a.txt', b'x', F)])
ar('under_member.a', [(b'c_d.o', b'x', F)])
ar('empty.a', [])
def cpio(n, entries):
    b = b''
    def pad(x): return x + b'\0' * (-len(x) % 4)
    for name, mode, data, links, inode in entries + [(b'TRAILER!!!', 0, b'', 1, 0)]:
        nm = name + b'\0'
        fields = [inode, mode, 0, 0, links, 0, len(data), 0, 0, 0, 0, len(nm), 0]
        b += pad(b'070701' + b''.join(b'%08X' % v for v in fields) + nm) + pad(data)
    write(n, b)
R, D, L = stat.S_IFREG | 0o644, stat.S_IFDIR | 0o755, stat.S_IFLNK | 0o777
cpio('tree.cpio', [(b'.', D, b'', 2, 1), (b'dir', D, b'', 2, 2), (b'dir/a.txt', R, b'a', 1, 3), (b'B.txt', R, b'b', 1, 4),
                   (b'./c/d.txt', R, b'd', 1, 5), (b'~x', R, b'', 1, 6), (b'empty', D, b'', 2, 7)])
cpio('link.cpio', [(b'b.txt', R, b'b', 1, 1), (b'lnk', L, b'b.txt', 1, 2)])
cpio('hardlink.cpio', [(b'a', R, b'', 2, 1), (b'b', R, b'data', 2, 1)])
cpio('fifo.cpio', [(b'p', stat.S_IFIFO | 0o644, b'', 1, 1), (b'f', R, b'x', 1, 2)])
cpio('slash.cpio', [(b'a.txt', R, b'a', 1, 1), (b'f/', R, b'x', 1, 2)])
cpio('dot-last.cpio', [(b'a.txt', R, b'a', 1, 1), (b'q/..', R, b'x', 1, 2)])
cpio('clash.cpio', [(b'a', R, b'x', 1, 1), (b'a/b', R, b'y', 1, 2)])
)PY";

// Rows means rowsFromArchiverListing must return a value for the archive. Nothing means it must
// return no value, so the rows are left to the extraction.
enum class Listing { Rows, Nothing };

// A listing as the archiver prints it for a gzip file whose header stores
// no name; the pure cases below change one thing in it.
const char* const GzipListing = "\n"
                                "7-Zip [64] 26.02 : Copyright (c) 1999-2026 Igor Pavlov : 2026-06-25\n"
                                "\n"
                                "Scanning the drive for archives:\n"
                                "1 file, 26 bytes (1 KiB)\n"
                                "\n"
                                "Listing archive: /a/x.tgz\n"
                                "\n"
                                "--\n"
                                "Path = /a/x.tgz\n"
                                "Type = gzip\n"
                                "Headers Size = 10\n"
                                "\n"
                                "----------\n"
                                "Path = x.tar\n"
                                "Size = 6\n"
                                "Packed Size = 26\n"
                                "Modified = \n"
                                "Host OS = Unix\n"
                                "CRC = 363A3020\n"
                                "\n";

} // namespace

// Registers the enum with Qt's meta-type system, which it needs before it can be a QTest data
// column.
Q_DECLARE_METATYPE(Listing)

class TestArchiverListing : public QObject {
    Q_OBJECT
private:
    // Owns the temporary folder and the archives. It is removed when the test object is destroyed.
    QTemporaryDir m_base;
    // Holds the folder the fixture script writes into. Each row's archive name is joined onto it.
    QString m_archives;
    // Keeps TEMP as it was before the run, so cleanupTestCase can put it back.
    QByteArray m_oldTemp;
    // Supplies the pump and resources that initTestCase uses to stage the archiver.
    RealArchiver m_real;
    // Holds the folder the archiver library and program are staged into. The archiver runs from
    // there.
    RunFolder m_run;

    // What the staged archiver prints when it lists the archive, and its
    // exit code.
    std::pair<QByteArray, int> listing(const QString& archive)
    {
        // If the process times out after 60 s or crashes, the caller gets empty output and exit
        // code -1. That input lets the listing be judged on its own.
        QProcess process;
        process.setWorkingDirectory(m_run.path());
        process.start(m_run.archiverProgramPath(), archiverListingArguments(archive));
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return {QByteArray(), -1};
        return {process.readAllStandardOutput(), process.exitCode()};
    }

private slots:
    // The order matters. TEMP must point into m_base before the run folder is created and the
    // archiver is staged, so that everything they write lands where cleanupTestCase can check it.
    void initTestCase()
    {
        QVERIFY(m_base.isValid());
        // The tmp folder is what TEMP points to. It must be empty again once the run folder is
        // released.
        const QString temp = m_base.path() + QStringLiteral("/tmp");
        m_archives = m_base.path() + QStringLiteral("/archives");
        QVERIFY(QDir().mkpath(temp) && QDir().mkpath(m_archives));
        m_oldTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp));
        // The script must exit with 0. A missing zstd or dpkg-deb fails here, before any row runs.
        QCOMPARE(runPython(QString::fromUtf8(FixtureScript), {m_archives}), 0);
        m_run = RunFolder::create(temp);
        // The library is staged before the program, the same order the two calls appear in.
        stageArchiverLibrary(m_real.fp.pump, m_real.resources, m_run);
        stageArchiverProgram(m_real.fp.pump, m_real.resources, m_run);
    }
    void cleanupTestCase()
    {
        // The release must happen before the check below, because the run folder itself sits
        // inside tmp.
        m_run.release();
        // Checks that no file or folder, including hidden ones, is left in TEMP after the archiver
        // runs and the folder is released.
        QCOMPARE(QDir(m_base.path() + QStringLiteral("/tmp"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        // Restores the value saved in initTestCase.
        qputenv("TEMP", m_oldTemp);
    }

    // Each row gives an archive under m_archives, whether the listing must yield rows, and the
    // rows the extraction must produce. For example, NOEXT has no extension to strip, so its
    // expected row is the name with ~ appended.
    void listingGivesTheExtractionsRows_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<Listing>("listing");
        QTest::addColumn<QStringList>("rows");
        const Listing R = Listing::Rows;
        const Listing N = Listing::Nothing;
        const QStringList tar{"x.tar"};
        // Single streams: the stored name, else the default name.
        QTest::newRow("gz: stored name") << "stored.tar.gz" << R << QStringList{"stored.tar"};
        // Without a stored name, the row comes from the archive's name: the .gz is dropped,
        // leaving noname.tar.
        QTest::newRow("gz: no stored name") << "noname.tar.gz" << R << QStringList{"noname.tar"};
        QTest::newRow("tgz: the stored name wins") << "foo.tgz" << R << QStringList{"inner.tar"};
        QTest::newRow("tgz: no stored name") << "bare.tgz" << R << QStringList{"bare.tar"};
        QTest::newRow("tgz: the whole name is the extension") << ".tgz" << R << QStringList{".tgz.tar"};
        // No extension can be dropped, so the expected name gains a trailing ~. The same holds for
        // the xz and bz2 files without extensions below.
        QTest::newRow("gz: no extension") << "NOEXT" << R << QStringList{"NOEXT~"};
        QTest::newRow("gz: _ in the archive's name") << "my_notes.txt.gz" << R << QStringList{"my_notes.txt"};
        QTest::newRow("gz: extra field, no name") << "extra-field.gz" << R << QStringList{"extra-field"};
        QTest::newRow("gz: stored name climbing out") << "up.gz" << R << QStringList{"up.txt"};
        QTest::newRow("gz: absolute stored name") << "abs.gz" << R << QStringList{"abs/dir/x.txt"};
        // The listing must be trusted here, yet both the listing and the extraction give no rows.
        QTest::newRow("gz: stored name beginning with ~") << "tilde.gz" << R << QStringList{};
        QTest::newRow("gz: junk after the stream") << "tail.gz" << R << QStringList{"tail"};
        QTest::newRow("xz") << "x.tar.xz" << R << tar;
        QTest::newRow("xz: no extension") << "data" << R << QStringList{"data~"};
        QTest::newRow("xz: extension in capitals") << "a.b.XZ" << R << QStringList{"a.b"};
        QTest::newRow("txz") << "q.txz" << R << QStringList{"q.tar"};
        QTest::newRow("xz: spaces before the extension") << "sp ace .xz" << R << QStringList{"sp ace"};
        QTest::newRow("xz: extension twice") << "t.xz.xz" << R << QStringList{"t.xz"};
        // Two concatenated xz streams still give one row, named after the archive.
        QTest::newRow("xz: two streams") << "two.xz" << R << QStringList{"two"};
        QTest::newRow("bz2") << "x.tar.bz2" << R << tar;
        QTest::newRow("tbz") << "b.tbz" << R << QStringList{"b.tar"};
        QTest::newRow("bz2: no extension") << "nob" << R << QStringList{"nob~"};
        QTest::newRow("zst") << "x.tar.zst" << R << tar;
        QTest::newRow("tzst") << "z.tzst" << R << QStringList{"z.tar"};
        QTest::newRow("zstd: an extension it is not known by") << "e.zstd" << R << QStringList{"e"};
        // Debian packages: the data member's stream, or the members.
        QTest::newRow("deb: data.tar.xz") << "pkg-xz.deb" << R << QStringList{"data.tar"};
        QTest::newRow("deb: data.tar.gz") << "pkg-gzip.deb" << R << QStringList{"data.tar"};
        QTest::newRow("deb: data.tar.zst") << "pkg-zstd.deb" << R << QStringList{"data.tar"};
        // With an uncompressed data member, the expected rows are the members themselves rather
        // than one stream.
        QTest::newRow("deb: data.tar") << "pkg-none.deb" << R << QStringList{"control.tar", "data.tar"};
        QTest::newRow("deb: a member twice") << "dup.deb" << R << QStringList{"control.tar.xz", "data.tar.xz"};
        QTest::newRow("deb: two data members")
            << "two-data.deb" << R << QStringList{"control.tar.xz", "data.tar.gz", "data.tar.xz"};
        // ar and cpio.
        QTest::newRow("ar: a member twice, ~ and ../") << "plain.a" << R << QStringList{"a.o", "b.o", "e.o"};
        QTest::newRow("ar: mode without a type") << "typeless.a" << R << QStringList{"m.txt"};
        QTest::newRow("ar: no members") << "empty.a" << R << QStringList{};
        // The folder entries and the ~x name give no rows. The ./ prefix is dropped, and the rows
        // are sorted.
        QTest::newRow("cpio: folders, ./ and ~ names")
            << "tree.cpio" << R << QStringList{"B.txt", "c/d.txt", "dir/a.txt"};
        // Left to the extraction.
        QTest::newRow("gz: stored name with _") << "stored_underscore.gz" << N << QStringList{"with_underscore.txt"};
        QTest::newRow("gz: stored name with a newline") << "newline.gz" << N << QStringList{"a\nb"};
        // A stored name of '.' extracts as _. The rows below that end in / or .. also end in _.
        QTest::newRow("gz: stored name '.'") << "dot.gz" << N << QStringList{"_"};
        QTest::newRow("gz: stored name with \\") << "backslash.gz" << N << QStringList{"a\\b"};
        QTest::newRow("gz: stored name in UTF-8") << "utf8.gz" << N << QStringList{QString::fromUtf8("caf\xc3\xa9")};
        QTest::newRow("gz named, xz inside") << "misnamed.gz" << N << QStringList{"misnamed"};
        QTest::newRow("gz: split in volumes") << "split.gz.001" << N << QStringList{"vol.txt"};
        QTest::newRow("xz: cut short") << "cut.xz" << N << QStringList{"cut"};
        QTest::newRow("deb: junk after") << "junk.deb" << N << QStringList{"data.tar"};
        QTest::newRow("deb: cut short") << "cut.deb" << N << QStringList{"data.tar"};
        QTest::newRow("deb: data member damaged") << "bad-data.deb" << N << QStringList{};
        QTest::newRow("ar: member with a link's mode") << "link.a" << N << QStringList{"a.txt", "l"};
        QTest::newRow("ar: member name with _") << "under_member.a" << N << QStringList{"c_d.o"};
        QTest::newRow("cpio: symbolic link") << "link.cpio" << N << QStringList{"b.txt", "lnk"};
        QTest::newRow("cpio: hard link") << "hardlink.cpio" << N << QStringList{"a", "b"};
        QTest::newRow("cpio: fifo") << "fifo.cpio" << N << QStringList{"f", "p"};
        QTest::newRow("cpio: a file and a folder 'a'") << "clash.cpio" << N << QStringList{"a"};
        QTest::newRow("gz: stored name ending in /") << "slash.gz" << N << QStringList{"d/_"};
        QTest::newRow("gz: stored name's last part ..") << "dot-last.gz" << N << QStringList{"x/_"};
        QTest::newRow("cpio: a file named with a trailing /") << "slash.cpio" << N << QStringList{"a.txt", "f/_"};
        QTest::newRow("cpio: last part ..") << "dot-last.cpio" << N << QStringList{"a.txt", "q/_"};
        QTest::newRow("not an archive") << "notarchive.gz" << N << QStringList{};
        QTest::newRow("empty file") << "empty.gz" << N << QStringList{};
        // The archive does not exist, so the listing must yield nothing and the extraction no
        // rows.
        QTest::newRow("missing") << "no-such.gz" << N << QStringList{};
    }
    // The extraction is checked against the table first, so a wrong expectation fails before the
    // listing is judged. When the listing does yield rows, they must match the extraction byte for
    // byte.
    void listingGivesTheExtractionsRows()
    {
        QFETCH(QString, archive);
        QFETCH(Listing, listing);
        QFETCH(QStringList, rows);
        const QString path = m_archives + QLatin1Char('/') + archive;
        const auto [output, exitCode] = this->listing(path);
        const std::optional<QStringList> fromListing = rowsFromArchiverListing(output, exitCode, path);
        const QList<QByteArray> extracted = bytesOf(extractedRows(path));
        QCOMPARE(extracted, bytesOf(rows));
        QCOMPARE(fromListing.has_value(), listing == Listing::Rows);
        if (fromListing)
            QCOMPARE(bytesOf(*fromListing), extracted);
    }

    // Each row replaces the text before with after in GzipListing, and sets the exit code the
    // archiver is said to have given. Only "as printed" must come back trusted.
    void untrustedListings_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("trusted");
        // An empty before leaves the listing unchanged. This is the baseline: the unchanged
        // listing with exit code 0 is trusted and gives x.tar.
        QTest::newRow("as printed") << QString() << QString() << 0 << true;
        QTest::newRow("exit code 2") << QString() << QString() << 2 << false;
        QTest::newRow("Errors: at the end") << "CRC = 363A3020\n\n"
                                            << "CRC = 363A3020\n\nErrors: 1\n"
                                            << 0 << false;
        QTest::newRow("Warnings: at the end") << "CRC = 363A3020\n\n"
                                              << "CRC = 363A3020\n\nWarnings: 1\n"
                                              << 0 << false;
        QTest::newRow("Open WARNING") << "Type = gzip\n"
                                      << "Open WARNING: Cannot open the file as [gzip] archive\nType = gzip\n"
                                      << 0 << false;
        // ERRORS: followed by a message line must make the listing untrusted, as must WARNINGS:
        // below.
        QTest::newRow("ERRORS: Headers Error") << "Type = gzip\n"
                                               << "Type = gzip\nERRORS:\nHeaders Error\n"
                                               << 0 << false;
        QTest::newRow("ERRORS: Unexpected end") << "Type = gzip\n"
                                                << "Type = gzip\nERRORS:\nUnexpected end of archive\n"
                                                << 0 << false;
        QTest::newRow("WARNINGS: data after the end")
            << "Type = gzip\n"
            << "Type = gzip\nWARNINGS:\nThere are data after the end of archive\n"
            << 0 << false;
        // A Tail Size key, meaning bytes after the archive, is enough to make the listing
        // untrusted.
        QTest::newRow("Tail Size") << "Type = gzip\n"
                                   << "Type = gzip\nTail Size = 9\n"
                                   << 0 << false;
        QTest::newRow("ERROR = key") << "Type = gzip\n"
                                     << "Type = gzip\nERROR = Unexpected end\n"
                                     << 0 << false;
        // The archive line names a different file from the path given to the reader.
        QTest::newRow("another archive") << "Listing archive: /a/x.tgz"
                                         << "Listing archive: /a/y.tgz" << 0 << false;
        QTest::newRow("another format") << "Type = gzip"
                                        << "Type = Rar" << 0 << false;
        QTest::newRow("an encrypted entry") << "CRC = 363A3020\n"
                                            << "CRC = 363A3020\nEncrypted = +\n"
                                            << 0 << false;
        // A repeated key within one entry makes the listing untrusted, even though each value
        // parses.
        QTest::newRow("a key twice") << "Size = 6\n"
                                     << "Size = 6\nSize = 7\n"
                                     << 0 << false;
        // Only the first line of the entry gets a \r. That one character must be enough to make
        // the listing untrusted.
        QTest::newRow("a carriage return") << "Size = 6\n"
                                           << "Size = 6\r\n"
                                           << 0 << false;
        QTest::newRow("two entries") << "CRC = 363A3020\n\n"
                                     << "CRC = 363A3020\n\nPath = y.tar\nSize = 1\n\n"
                                     << 0 << false;
        // The header size of 10 leaves no room for a stored name, so the only trusted path is the
        // default, x.tar from /a/x.tgz. Any other path makes the listing untrusted.
        QTest::newRow("a stored name in a header of 10 bytes") << "Path = x.tar\n"
                                                               << "Path = y.tar\n"
                                                               << 0 << false;
    }
    // Checks that the listing is trusted only as the row says. When it is trusted, the rows must
    // be exactly x.tar.
    void untrustedListings()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, exitCode);
        QFETCH(bool, trusted);
        QByteArray text(GzipListing);
        if (!before.isEmpty()) {
            // Makes sure the text to replace is really in the listing. Otherwise the row would
            // quietly test the unchanged listing.
            QVERIFY(text.contains(before.toUtf8()));
            text.replace(before.toUtf8(), after.toUtf8());
        }
        const std::optional<QStringList> rows = rowsFromArchiverListing(text, exitCode, QStringLiteral("/a/x.tgz"));
        QCOMPARE(rows.has_value(), trusted);
        if (trusted)
            QCOMPARE(*rows, QStringList{"x.tar"});
    }

    // Each entry's size and time as the listing gives them: a size only
    // where the format records the whole (not a gzip's, which is its last
    // member's modulo 4 GiB), a time read as the local time the archiver
    // wrote with the zone's present offset and given back in UTC, and
    // nothing for an empty value or one of another shape.
    void listedDetails_data()
    {
        // Each row gives raw listing text, the archive path given to the reader, the TZ value, the
        // entry to look up, and the expected size and mtime.
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<qint64>("size"); // -1: unknown
        QTest::addColumn<qint64>("mtime");
        // Marks a time the listing does not give. It is the lowest qint64, so it cannot collide
        // with a real time or with the -1 used for an unknown size.
        const qint64 unknown = std::numeric_limits<qint64>::min();
        // Gives the gzip entry a wall time. In Kolkata, the 5 h 30 min offset (19800 s) is
        // subtracted to get UTC.
        const QByteArray gzip = QByteArray(GzipListing).replace("Modified = \n", "Modified = 2024-05-01 17:30:00\n");
        QTest::newRow("gzip, Kolkata: no size, the time in UTC")
            << gzip << "/a/x.tgz" << QByteArray("Asia/Kolkata") << "x.tar" << qint64(-1) << qint64(1714564800);
        // The same wall time read in UTC: nothing is subtracted, so the result is 5 * 3600 + 1800
        // = 19800 s later than the Kolkata row.
        QTest::newRow("gzip, UTC") << gzip << "/a/x.tgz" << QByteArray("UTC") << "x.tar" << qint64(-1)
                                   << qint64(1714564800 + 5 * 3600 + 1800);
        QTest::newRow("gzip, no time") << QByteArray(GzipListing) << "/a/x.tgz" << QByteArray("UTC") << "x.tar"
                                       << qint64(-1) << unknown;
        // An ar listing whose time has a seven-digit fraction. The expected value is the whole
        // second, so the fraction is dropped.
        const QByteArray ar = "Listing archive: /a/lib.a\n\n--\nPath = /a/lib.a\nType = Ar\n\n----------\n"
                              "Path = m.o\nSize = 99\nModified = 2021-03-04 05:06:07.1234567\nMode = -rw-r--r--\n\n";
        QTest::newRow("ar, a fraction of a second")
            << ar << "/a/lib.a" << QByteArray("UTC") << "m.o" << qint64(99) << qint64(1614834367);
        // The present New York offset is negative, so subtracting it makes the expected time
        // later. With an offset of -18000, for example, the expected value is 1614834367 + 18000.
        QTest::newRow("ar, New York") << ar << "/a/lib.a" << QByteArray("America/New_York") << "m.o" << qint64(99)
                                      << qint64(1614834367) - nowOffsetOf("America/New_York");
        QTest::newRow("ar, no time") << QByteArray(ar).replace("2021-03-04 05:06:07.1234567", "") << "/a/lib.a"
                                     << QByteArray("UTC") << "m.o" << qint64(99) << unknown;
        // A time with a T between date and time is not the listed shape, so no time is expected.
        QTest::newRow("ar, a time of another shape")
            << QByteArray(ar).replace("2021-03-04 05:06:07.1234567", "2021-03-04T05:06:07") << "/a/lib.a"
            << QByteArray("UTC") << "m.o" << qint64(99) << unknown;
        // There is no Path line, so the entry is expected under x.txt, from the archive's name. Xz
        // records the whole size, so 12 is expected.
        const QByteArray xz = "Listing archive: /a/x.txt.xz\n\n--\nPath = /a/x.txt.xz\nType = xz\nStreams = 1\n\n"
                              "----------\nSize = 12\nPacked Size = 64\nModified = \n\n";
        QTest::newRow("xz, the whole size")
            << xz << "/a/x.txt.xz" << QByteArray("UTC") << "x.txt" << qint64(12) << unknown;
    }

    // Reads the listing under the row's TZ and looks up the entry. It must be a file with the
    // expected size and time.
    void listedDetails()
    {
        QFETCH(QByteArray, listing);
        QFETCH(QString, archive);
        QFETCH(QByteArray, zone);
        QFETCH(QString, entry);
        QFETCH(qint64, size);
        QFETCH(qint64, mtime);
        // Both the value and whether TZ was set are saved, so an unset TZ is unset again rather
        // than left empty.
        const QByteArray savedZone = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        // The tzset call makes the C library re-read TZ. Without it, the reader would convert
        // times in the zone the process started with.
        qputenv("TZ", zone);
        ::tzset();
        // The exit code is 0, so the details rows test only the parsing of values, not trust.
        IndexRequest request;
        request.archivePath = archive;
        request.archiverOutput = listing;
        request.archiverExitCode = 0;
        const std::optional<IndexTree> tree = ArchiverListingReader().read(request);
        // TZ is restored before any check. A failing QVERIFY returns early and would otherwise
        // leave the row's zone for later tests.
        if (hadZone)
            qputenv("TZ", savedZone);
        else
            qunsetenv("TZ");
        ::tzset();
        QVERIFY(tree.has_value());
        // The entry is looked up by a path made of a single part, the row's entry name.
        const std::optional<EntryDetails> details = tree->detailsOf({entry.toStdString()});
        QVERIFY(details.has_value());
        QCOMPARE(details->kind, EntryKind::File);
        // A size the entry does not have becomes -1, so it compares against the row's unknown
        // marker.
        QCOMPARE(details->hasSize() ? qint64(details->size) : qint64(-1), size);
        QCOMPARE(qint64(details->mtime), mtime);
    }

private:
    // The zone's offset from UTC at present, in seconds (what the archiver
    // adds to every time it lists).
    static qint64 nowOffsetOf(const char* zone)
    {
        // The offset is taken at the current moment, not at the listed time. On the New York row
        // the expected value therefore depends on whether daylight saving is in force when the
        // test runs.
        return QTimeZone(zone).offsetFromUtc(QDateTime::currentDateTimeUtc());
    }
};

// Runs the tests without a GUI application object. The .moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestArchiverListing)
#include "tst_archiver_listing.moc"
