// The archive's own index against a real extraction: for every archive of the
// table, the rows readArchiveIndex gives (when it gives any) must be, byte for
// byte, the rows of a listing run that extracts the same archive with the
// 7-Zip the program carries. The table says which archives must give rows and
// which must give nothing (the caller then extracts them).
#include "core/archive_list/archive_list_model.h"
#include "core/index/archive_index.h"
#include "core/index/compressed_tar_index.h"
#include "core/listing/listing_observer.h"
#include "core/listing/listing_run.h"
#include "core/listing/progress_display.h"
#include "core/report/procedure.h"
#include "core/results/results_store.h"
#include "engine_fixture.h"
#include "fake_platform.h"
#include "platform/native_path.h"
#include "platform/resource_store.h"
#include "platform/system_services.h"
#include "test_support.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace corvane;

namespace {

// Python run with the archives folder and the fixture folder as arguments. It writes the archives
// of the tables: zips through zipfile, with Unix link entries and hand-patched bytes; tars through
// tarfile or hand-built 512-byte headers with their checksums; cut and damaged copies, such as
// truncated.zip keeping the first six tenths of full.zip's bytes; 7z variants altered from the
// fixture folder's sample.7z; and gzip, bzip2, xz and zstd copies of tars. The zstd copies are
// written only when a zstd command is found.
const char* const FixtureScript = R"PY(
import sys, os, io, zipfile, tarfile, stat, warnings
warnings.simplefilter('ignore')
out = sys.argv[1]
def p(n): return os.path.join(out, n)
def link(name, target):
    zi = zipfile.ZipInfo(name)
    zi.create_system = 3
    zi.external_attr = (stat.S_IFLNK | 0o777) << 16
    return (zi, target)
def mkzip(name, entries, **kw):
    with zipfile.ZipFile(p(name), 'w', **kw) as z:
        for n, d in entries:
            z.writestr(n, d)
def patch(name, old, new):
    d = open(p(name), 'rb').read()
    open(p(name), 'wb').write(d.replace(old, new))
mkzip('nested.zip', [('readme.txt', 'r'), ('~tmp.txt', 't'), ('docs/a.txt', 'a'), ('docs/img/b.png', 'b'),
                     ('src/c.c', 'c'), ('~dir/inside.txt', 'i'), ('~dir/~no.txt', 'n'), ('empty/', ''),
                     ('Makefile', 'm'), ('B.txt', 'B'), ('b.txt', 'b'), ('a/Z.txt', 'z'), ('a/y.txt', 'y'),
                     ('A/x.txt', 'x'), ('zz/q/r.txt', 'r'), ('./dot/x.txt', 'x'), ('docs//two.txt', '2')])
mkzip('wheel.whl', [('pkg/__init__.py', ''), ('pkg-1.0.dist-info/RECORD', 'r')])
mkzip('twice.zip', [('a.txt', '1'), ('d/e.txt', '1'), ('a.txt', '2'), ('d/e.txt', '2'), ('d/', '')])
mkzip('dotdot.zip', [('../escape.txt', 'a'), ('../../escape2.txt', 'b'), ('/abs/escape3.txt', 'c'),
                     ('a/../../escape4.txt', 'e'), ('ok/inner.txt', 'd')])
mkzip('file-and-folder.zip', [('a', 'file'), ('a/b', 'inner')])
mkzip('folder-and-file.zip', [('a/b', 'inner'), ('a', 'file')])
mkzip('link-in.zip', [('target.txt', 't'), link('l', 'target.txt'), link('d/l2', 'x.txt'), ('d/x.txt', 'x')])
mkzip('link-abs.zip', [link('out', '/etc'), ('in.txt', 'i')])
mkzip('link-up.zip', [link('out', '../../outside'), ('in.txt', 'i')])
mkzip('link-then-file.zip', [link('l', 'gone.txt'), ('l', 'x')])
with zipfile.ZipFile(p('names.zip'), 'w') as z:
    for n in ['q\x22uote.txt', '-dash.txt', 'st*ar.txt', 'que?ry.txt', 'new\nline.txt', 'dir?x/in.txt', 'sp ace .txt']:
        z.writestr(n, 'n')
mkzip('nonutf8.zip', [('okXXname.txt', 'n')])
patch('nonutf8.zip', b'okXXname', b'ok\xff\xfename')
mkzip('utf8.zip', [('caf\u00e9.txt', 'u')])
mkzip('backslash.zip', [('dir\\file.txt', 'b')])
with zipfile.ZipFile(p('commented.zip'), 'w') as z:
    z.writestr('c.txt', 'c')
    z.comment = b'a comment PK\x05\x06 inside'
with zipfile.ZipFile(p('dos-backslash.zip'), 'w') as z:
    zi = zipfile.ZipInfo('dir\\file.txt')
    zi.create_system = 0
    z.writestr(zi, 'b')
mkzip('local-name.zip', [('central.txt', 'c')])
d = open(p('local-name.zip'), 'rb').read()
open(p('local-name.zip'), 'wb').write(d.replace(b'central.txt', b'localxx.txt', 1))
with zipfile.ZipFile(p('dos-folder.zip'), 'w') as z:
    zi = zipfile.ZipInfo('dirattr')
    zi.create_system = 0
    zi.external_attr = 0x10
    z.writestr(zi, '')
    z.writestr('f.txt', 'f')
mkzip('colon.zip', [('c:/dir/file.txt', 'c')])
mkzip('long-part.zip', [('x' * 300 + '.txt', 'l')])
with zipfile.ZipFile(p('full.zip'), 'w', compression=zipfile.ZIP_STORED) as z:
    for i in range(5):
        zi = zipfile.ZipInfo('f%d.txt' % i, date_time=(2020, 1, 1, 0, 0, 0))
        z.writestr(zi, ('content %d ' % i) * 50)
d = open(p('full.zip'), 'rb').read()
open(p('truncated.zip'), 'wb').write(d[:len(d) * 6 // 10])
c = bytearray(d)
cd = d.rfind(b'PK\x01\x02')
for j in range(cd, len(d)):
    c[j] = 0x55
open(p('corrupt.zip'), 'wb').write(bytes(c))
c = bytearray(d)
c[d.find(b'content 2') + 3] ^= 0x20
open(p('bad-crc.zip'), 'wb').write(bytes(c))
def zip64_end(name, fake_count=True):
    # The end record's fields made 0xFFFF.. and the true ones in a zip64 end
    # record and locator before it, as writers do for big archives.
    import struct
    d = open(p(name), 'rb').read()
    e = d.rfind(b'PK\x05\x06')
    count, size, offset = struct.unpack('<HII', d[e + 10:e + 20])
    z64 = struct.pack('<4sQHHIIQQQQ', b'PK\x06\x06', 44, 45, 45, 0, 0, count, count, size, offset)
    loc = struct.pack('<4sIQI', b'PK\x06\x07', 0, e, 1)
    end = struct.pack('<4sHHHHIIH', b'PK\x05\x06', 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
    open(p(name), 'wb').write(d[:e] + z64 + loc + end)
mkzip('zip64.zip', [('z/a.txt', 'a'), ('b.txt', 'b'), ('z/y/c.txt', 'c')])
zip64_end('zip64.zip')
mkzip('zip64-mixed.zip', [('a.txt', 'a'), ('b.txt', 'b')])
zip64_end('zip64-mixed.zip')
import struct
d = bytearray(open(p('zip64-mixed.zip'), 'rb').read())
d[-22 + 12:-22 + 16] = struct.pack('<I', 7)
open(p('zip64-mixed.zip'), 'wb').write(bytes(d))
mkzip('zip64-gap.zip', [('a.txt', 'a')])
zip64_end('zip64-gap.zip')
d = open(p('zip64-gap.zip'), 'rb').read()
k = d.rfind(b'PK\x06\x06')
open(p('zip64-gap.zip'), 'wb').write(d[:k] + b'JUNK' + d[k:])
mkzip('deflated.zip', [('k%02d/v.txt' % i, 'data ' * 100) for i in range(12)], compression=zipfile.ZIP_DEFLATED)
mkzip('empty-archive.zip', [])
mkzip('bzip2-method.zip', [('b.txt', 'bbbb')], compression=zipfile.ZIP_BZIP2)
open(p('empty-file.zip'), 'wb').write(b'')
open(p('notarchive.zip'), 'wb').write(b'hello, this is not an archive\n' * 10)
open(p('prefixed.zip'), 'wb').write(b'MZ' + b'\0' * 200 + d)
def mktar(name, entries, fmt=tarfile.USTAR_FORMAT, mode='w'):
    t = tarfile.open(p(name), mode, format=fmt)
    for n, typ, data, linkname in entries:
        ti = tarfile.TarInfo(n)
        ti.type = typ
        ti.linkname = linkname
        ti.size = len(data)
        ti.mode = 0o755 if typ == tarfile.DIRTYPE else 0o644
        t.addfile(ti, io.BytesIO(data) if data else None)
    t.close()
F, D, S, H = tarfile.REGTYPE, tarfile.DIRTYPE, tarfile.SYMTYPE, tarfile.LNKTYPE
mktar('plain.tar', [('./top.txt', F, b't', ''), ('dir/', D, b'', ''), ('dir/in.txt', F, b'i', ''),
                    ('dir/Sub/deep.txt', F, b'd', ''), ('~t.txt', F, b'', ''), ('Dir2/x', F, b'x', ''),
                    ('dir/rel', S, b'', 'in.txt'), ('empty/', D, b'', '')])
mktar('long-ustar.tar', [('p' * 90 + '/' + 'q' * 60 + '/file.txt', F, b'l', '')])
mktar('gnu-long.tar', [('g' * 150 + '.txt', F, b'g', '')], fmt=tarfile.GNU_FORMAT)
mktar('pax-long.tar', [('x' * 150 + '.txt', F, b'x', '')], fmt=tarfile.PAX_FORMAT)
mktar('hardlink.tar', [('a.txt', F, b'a', ''), ('b.txt', H, b'', 'a.txt')])
mktar('link-up.tar', [('in.txt', F, b'a', ''), ('up', S, b'', '../x')])
mktar('fifo.tar', [('in.txt', F, b'a', ''), ('pipe', tarfile.FIFOTYPE, b'', '')])
mktar('empty.tar', [])
mktar('dot-root.tar', [('./', D, b'', ''), ('./a.txt', F, b'a', ''), ('./s/', D, b'', ''), ('./s/b.txt', F, b'b', '')])
mktar('truncated-src.tar', [('a.txt', F, b'a' * 3000, ''), ('b.txt', F, b'b' * 3000, '')])
d = open(p('truncated-src.tar'), 'rb').read()
open(p('truncated.tar'), 'wb').write(d[:4000])
os.remove(p('truncated-src.tar'))
mktar('sample.tar.gz', [('t/one.txt', F, b'x', ''), ('two.txt', F, b'x', '')], mode='w:gz')
mktar('sample.tar.bz2', [('two.txt', F, b'x', '')], mode='w:bz2')
import struct, zlib
def central_at(d, k):
    # the k-th central directory entry's offset
    at = -1
    for _ in range(k + 1):
        at = d.index(b'PK\x01\x02', at + 1)
    return at
def local_at(d, k):
    at = -1
    for _ in range(k + 1):
        at = d.index(b'PK\x03\x04', at + 1)
    return at
def set_name(name, at, fixed, new):
    # replaces the name of the header at `at` (fixed: its fixed part's size)
    d = bytearray(open(p(name), 'rb').read())
    n = struct.unpack('<H', d[at + fixed - 4:at + fixed - 2])[0] if fixed == 30 else struct.unpack('<H', d[at + 28:at + 30])[0]
    assert len(new) == n
    d[at + fixed:at + fixed + n] = new
    open(p(name), 'wb').write(bytes(d))
def unicode_path(zi, other):
    zi.extra = struct.pack('<HHBI', 0x7075, 5 + len(other), 1, zlib.crc32(zi.filename.encode())) + other
with zipfile.ZipFile(p('unicode-path.zip'), 'w') as z:
    zi = zipfile.ZipInfo('plain.txt')
    unicode_path(zi, b'other.txt')
    z.writestr(zi, 'u')
with zipfile.ZipFile(p('ntfs-folder.zip'), 'w') as z:
    zi = zipfile.ZipInfo('dirattr')
    zi.create_system = 11
    zi.external_attr = 0x10
    z.writestr(zi, '')
    z.writestr('f.txt', 'f')
mkzip('slash-central.zip', [('abc', 'x'), ('k.txt', 'k')])
d = open(p('slash-central.zip'), 'rb').read()
set_name('slash-central.zip', central_at(d, 0), 46, b'ab/')
mkzip('swapped.zip', [('aa/', ''), ('bbb', 'b')])
d = open(p('swapped.zip'), 'rb').read()
set_name('swapped.zip', local_at(d, 0), 30, b'bbb')
set_name('swapped.zip', local_at(d, 1), 30, b'aa/')
mkzip('dot-last.zip', [('x/..', 'd'), ('ok.txt', 'o')])
mkzip('dot-last2.zip', [('y/.', 'd'), ('ok.txt', 'o')])
with zipfile.ZipFile(p('slash-file.zip'), 'w') as z:
    zi = zipfile.ZipInfo('f/')
    zi.create_system = 3
    zi.external_attr = (stat.S_IFREG | 0o644) << 16
    z.writestr(zi, 'x')
    z.writestr('g.txt', 'g')
d = bytearray(open(p('full.zip'), 'rb').read())
d[local_at(d, 1) + 18] ^= 0x01
open(p('local-size.zip'), 'wb').write(bytes(d))
mkzip('file-then-link.zip', [('l', 'x'), link('l', 'gone.txt'), ('k.txt', 'k')])
mkzip('link-chain.zip', [('hello.txt', 'h'), link('l1', 'hello.txt'), link('l2', 'l1')])
mkzip('link-via-link.zip', [('d/x.txt', 'x'), link('ld', 'd'), link('l', 'ld/x.txt')])
mkzip('link-tilde.zip', [('a.txt', 'a'), link('~l', 'a.txt'), link('d/~m', 'x.txt'), ('d/x.txt', 'x')])
def tar_block(name, typ, size=0, gnu=False, extra=None):
    h = bytearray(512)
    h[0:len(name)] = name
    h[100:108] = b'0000644\0'; h[108:116] = b'0000000\0'; h[116:124] = b'0000000\0'
    h[124:136] = b'%011o\0' % size; h[136:148] = b'00000000000\0'
    h[156:157] = typ
    h[257:265] = b'ustar  \0' if gnu else b'ustar\x0000'
    for at, b in (extra or []):
        h[at:at + len(b)] = b
    h[148:156] = b'        '
    h[148:156] = b'%06o\0 ' % sum(h)
    return bytes(h)
def tar_file(n, blocks, end=b'\0' * 1024):
    open(p(n), 'wb').write(b''.join(blocks) + end)
def member(name, data=b'', typ=b'0', **kw):
    return tar_block(name, typ, len(data), **kw) + data + b'\0' * (-len(data) % 512)
tar_file('gnu-prefix.tar', [member(b'f.txt', b'f', gnu=True, extra=[(345, b'14712345670\0'), (357, b'14712345670\0')])])
tar_file('gnu-plain.tar', [member(b'f.txt', b'f', gnu=True), member(b'd/', typ=b'5', gnu=True), member(b'd/g.txt', b'g', gnu=True)])
tar_file('label.tar', [member(b'LABEL', typ=b'V', gnu=True), member(b'f.txt', b'f', gnu=True)])
tar_file('slash-file.tar', [member(b'f/', b'x'), member(b'g.txt', b'g')])
tar_file('dot-last.tar', [member(b'x/..', b'x'), member(b'g.txt', b'g')])
tar_file('no-end.tar', [member(b'f.txt', b'f')], end=b'')
tar_file('one-end-block.tar', [member(b'f.txt', b'f')], end=b'\0' * 512)
tar_file('junk-after.tar', [member(b'f.txt', b'f')], end=b'\0' * 1024 + b'junk')
tar_file('bad-mode.tar', [member(b'f.txt', b'f'), member(b'g.txt', b'g', extra=[(100, b'zzzzzzz\0')])])
tar_file('base256-device.tar', [member(b'f.txt', b'f'), member(b'g.txt', b'g', extra=[(329, b'\x80\0\0\0\0\0\0\x01')])])
tar_file('contiguous.tar', [member(b'c.txt', b'c', typ=b'7')])
open(p('zeros.tar'), 'wb').write(b'\0' * 2048)
s7 = open(os.path.join(sys.argv[2], 'sample.7z'), 'rb').read()
c = bytearray(s7); c[8] ^= 0x01
open(p('bad-start-crc.7z'), 'wb').write(bytes(c))
c = bytearray(s7); c[6] = 1
open(p('bad-version.7z'), 'wb').write(bytes(c))
c = bytearray(s7); c[-1] ^= 0x01
open(p('bad-next-crc.7z'), 'wb').write(bytes(c))
open(p('junk-after.7z'), 'wb').write(s7 + b'junk')
# The last byte of the packed header's LZMA stream: the names still decode.
packed_end = 32 + int.from_bytes(s7[12:20], 'little')
c = bytearray(s7); c[packed_end - 1] ^= 0x01
open(p('packed-header-tail.7z'), 'wb').write(bytes(c))
# Compressed tars, read in memory when a run looks inside archives.
import gzip, bz2, lzma, shutil, subprocess
def squeeze(data, how):
    if how == 'gz': return gzip.compress(data, mtime=0)
    if how == 'bz2': return bz2.compress(data)
    if how == 'xz': return lzma.compress(data)
    return subprocess.run(['zstd', '-q', '-c'], input=data, stdout=subprocess.PIPE, check=True).stdout
def squeezed(src, name, how):
    if how == 'zst' and not shutil.which('zstd'):
        return
    open(p(name), 'wb').write(squeeze(open(p(src), 'rb').read(), how))
for how in ('gz', 'bz2', 'xz', 'zst'):
    squeezed('plain.tar', 'plain.tar.' + how, how)
squeezed('gnu-long.tar', 'gnu-long.tgz', 'gz')
squeezed('dot-root.tar', 'dot-root.tar.xz', 'xz')
squeezed('hardlink.tar', 'hardlink.tar.gz', 'gz')
squeezed('junk-after.tar', 'junk-after.tar.gz', 'gz')
open(p('text.gz'), 'wb').write(gzip.compress(b'just text\n' * 100, mtime=0))
tgz = gzip.compress(open(p('plain.tar'), 'rb').read(), mtime=0)
open(p('double.tar.gz.gz'), 'wb').write(gzip.compress(tgz, mtime=0))
open(p('cut.tar.gz'), 'wb').write(tgz[:len(tgz) // 2])
c = bytearray(tgz); c[len(c) // 2] ^= 0xFF
open(p('broken.tar.gz'), 'wb').write(bytes(c))
open(p('junk.tar.gz'), 'wb').write(tgz + b'junk')
c = bytearray(tgz); c[-8] ^= 0x01
open(p('bad-crc.tar.gz'), 'wb').write(bytes(c))
t = open(p('plain.tar'), 'rb').read()
open(p('members.tar.gz'), 'wb').write(gzip.compress(t[:1024], mtime=0) + gzip.compress(t[1024:], mtime=0))
open(p('streams.tar.bz2'), 'wb').write(bz2.compress(t[:1024]) + bz2.compress(t[1024:]))
open(p('junk.tar.bz2'), 'wb').write(bz2.compress(t) + b'junk')
)PY";

QString fixtureFolder()
{
    // The folder is fixed when building. Archives kept there, such as sample.7z and the encrypted
    // ones, sit beside the generated ones.
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/fixtures");
}

// A base folder with the temporary folder the run uses (TEMP points at it)
// and the archives.
class World {
public:
    // TEMP is set for the whole process while the World lives, so every run started during the
    // checks makes its folders inside base. The old value is kept for the destructor.
    World()
    {
        temp = base.path() + QStringLiteral("/tmp");
        archives = base.path() + QStringLiteral("/archives");
        QDir().mkpath(temp);
        QDir().mkpath(archives);
        m_oldTemp = qgetenv("TEMP");
        qputenv("TEMP", QFile::encodeName(temp));
    }
    ~World() { qputenv("TEMP", m_oldTemp); }

    bool makeFixtures()
    {
        // The script runs first because it reads sample.7z from the fixture folder. The copies
        // follow, and QFile::copy refuses to overwrite, so a kept file sharing a generated file's
        // name makes this fail.
        if (runPython(QString::fromUtf8(FixtureScript), {archives, fixtureFolder()}) != 0)
            return false;
        for (const QString& name : QDir(fixtureFolder()).entryList(QDir::Files))
            if (!QFile::copy(fixtureFolder() + QLatin1Char('/') + name, archives + QLatin1Char('/') + name))
                return false;
        return true;
    }

    // Plain concatenation: "." names the archives folder itself, and a name with no file behind it
    // gives a missing path.
    QString archive(const QString& name) const { return archives + QLatin1Char('/') + name; }

    QTemporaryDir base;
    QString temp;
    QString archives;

private:
    QByteArray m_oldTemp;
};

// Rows means readArchiveIndex must return rows. Nothing means it must return nullopt, leaving the
// archive to the extraction.
enum class Index { Rows, Nothing };

} // namespace

// Needed so Index can be a column type of the data tables.
Q_DECLARE_METATYPE(Index)

class TestArchiveIndex : public QObject {
    Q_OBJECT
private:
    // Built in initTestCase and deleted in cleanupTestCase, so the fixtures are generated once and
    // every slot shares them and the TEMP setting.
    World* m_world = nullptr;

private slots:
    void initTestCase()
    {
        m_world = new World;
        QVERIFY(m_world->base.isValid());
        QVERIFY(m_world->makeFixtures());
    }
    void cleanupTestCase()
    {
        // Deleting the World puts TEMP back, and the QTemporaryDir destructor removes the base
        // folder with everything in it.
        delete m_world;
        m_world = nullptr;
    }

    void indexGivesTheExtractionsRows_data()
    {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<Index>("index");
        const Index R = Index::Rows;
        const Index N = Index::Nothing;
        // Archives the index lists by itself.
        QTest::newRow("zip: nested folders, ~ names, case") << "nested.zip" << R;
        QTest::newRow("wheel (a zip)") << "wheel.whl" << R;
        QTest::newRow("zip: a path given twice") << "twice.zip" << R;
        QTest::newRow("zip: ../ and absolute names") << "dotdot.zip" << R;
        QTest::newRow("zip: links inside") << "link-in.zip" << R;
        QTest::newRow("zip: awkward ASCII names") << "names.zip" << R;
        QTest::newRow("zip: deflated") << "deflated.zip" << R;
        QTest::newRow("zip: with a comment") << "commented.zip" << R;
        QTest::newRow("zip: a file's data damaged") << "bad-crc.zip" << R;
        // An archive with no entries gives no rows, unlike the tars and zips with content above.
        QTest::newRow("zip: no entries") << "empty-archive.zip" << N;
        QTest::newRow("zip64 end record") << "zip64.zip" << R;
        // The same zip64 end as zip64.zip, but with four bytes inserted before the zip64 end
        // record, and the index then declines it.
        QTest::newRow("zip64 end record, bytes before it") << "zip64-gap.zip" << N;
        QTest::newRow("7z") << "sample.7z" << R;
        QTest::newRow("tar: folders, link, ./ names") << "plain.tar" << R;
        QTest::newRow("tar: long ustar name") << "long-ustar.tar" << R;
        QTest::newRow("tar: GNU long name") << "gnu-long.tar" << R;
        QTest::newRow("tar: ./ folder first") << "dot-root.tar" << R;
        QTest::newRow("zip: local header names another file") << "local-name.zip" << N;
        QTest::newRow("zip: links named with ~") << "link-tilde.zip" << R;
        QTest::newRow("tar: GNU headers") << "gnu-plain.tar" << R;
        // Archives left to the extraction.
        QTest::newRow("zip: a file and a folder 'a'") << "file-and-folder.zip" << N;
        QTest::newRow("zip: a folder and a file 'a'") << "folder-and-file.zip" << N;
        QTest::newRow("zip: absolute link") << "link-abs.zip" << N;
        QTest::newRow("zip: link climbing out") << "link-up.zip" << N;
        QTest::newRow("zip: link and file at one path") << "link-then-file.zip" << N;
        QTest::newRow("zip: name not UTF-8") << "nonutf8.zip" << N;
        QTest::newRow("zip: UTF-8 name") << "utf8.zip" << N;
        QTest::newRow("zip: backslash") << "backslash.zip" << N;
        QTest::newRow("zip: backslash, made on MS-DOS") << "dos-backslash.zip" << N;
        QTest::newRow("zip: drive letter") << "colon.zip" << N;
        QTest::newRow("zip: part over 255 bytes") << "long-part.zip" << N;
        QTest::newRow("zip: truncated") << "truncated.zip" << N;
        QTest::newRow("zip: corrupt directory") << "corrupt.zip" << N;
        QTest::newRow("zip: data before it") << "prefixed.zip" << N;
        QTest::newRow("7z: encrypted names") << "encrypted-names.7z" << N;
        QTest::newRow("zip: encrypted beside plain") << "encrypted.zip" << N;
        QTest::newRow("7z: encrypted data, plain names") << "encrypted.7z" << N;
        QTest::newRow("zip: bzip2 method") << "bzip2-method.zip" << N;
        QTest::newRow("tar: pax header") << "pax-long.tar" << N;
        QTest::newRow("tar: hard link") << "hardlink.tar" << N;
        QTest::newRow("tar: link climbing out") << "link-up.tar" << N;
        QTest::newRow("tar: truncated") << "truncated.tar" << N;
        QTest::newRow("tar: fifo") << "fifo.tar" << N;
        QTest::newRow("zip: folder by MS-DOS attribute alone") << "dos-folder.zip" << N;
        QTest::newRow("zip: folder by attribute, made on NTFS") << "ntfs-folder.zip" << N;
        QTest::newRow("zip: Unicode Path extra field") << "unicode-path.zip" << N;
        QTest::newRow("zip: local and central names differ by a /") << "slash-central.zip" << N;
        QTest::newRow("zip: local names swapped between kinds") << "swapped.zip" << N;
        QTest::newRow("zip: last part ..") << "dot-last.zip" << N;
        QTest::newRow("zip: last part .") << "dot-last2.zip" << N;
        QTest::newRow("zip: a file named with a trailing /") << "slash-file.zip" << N;
        QTest::newRow("zip: local sizes differ from the central") << "local-size.zip" << N;
        QTest::newRow("zip: a file, then a link at its path") << "file-then-link.zip" << N;
        QTest::newRow("zip: a link to a link") << "link-chain.zip" << N;
        QTest::newRow("zip: a link through a linked folder") << "link-via-link.zip" << N;
        QTest::newRow("zip64: an end record field neither the mark nor the figure") << "zip64-mixed.zip" << N;
        QTest::newRow("tar: no entries (only zeros)") << "empty.tar" << N;
        QTest::newRow("tar: a file of zeros") << "zeros.tar" << N;
        QTest::newRow("tar: GNU times in the prefix field") << "gnu-prefix.tar" << N;
        QTest::newRow("tar: volume label") << "label.tar" << N;
        QTest::newRow("tar: a file named with a trailing /") << "slash-file.tar" << N;
        QTest::newRow("tar: last part ..") << "dot-last.tar" << N;
        QTest::newRow("tar: no end blocks") << "no-end.tar" << N;
        QTest::newRow("tar: one end block") << "one-end-block.tar" << N;
        QTest::newRow("tar: data after the end") << "junk-after.tar" << N;
        QTest::newRow("tar: contiguous file") << "contiguous.tar" << N;
        QTest::newRow("tar: a mode that is not octal") << "bad-mode.tar" << N;
        QTest::newRow("tar: a device number in base-256") << "base256-device.tar" << N;
        QTest::newRow("7z: start header CRC damaged") << "bad-start-crc.7z" << N;
        QTest::newRow("7z: version") << "bad-version.7z" << N;
        QTest::newRow("7z: next header CRC damaged") << "bad-next-crc.7z" << N;
        QTest::newRow("7z: data after the end") << "junk-after.7z" << N;
        QTest::newRow("7z: packed header's last byte damaged") << "packed-header-tail.7z" << N;
        // The index itself does not read compressed tars. They go through the in-memory reading
        // checked below.
        QTest::newRow("tar.gz") << "sample.tar.gz" << N;
        QTest::newRow("tar.bz2") << "sample.tar.bz2" << N;
        QTest::newRow("empty file") << "empty-file.zip" << N;
        QTest::newRow("not an archive") << "notarchive.zip" << N;
        // A missing path and a folder must both give nullopt, not fail.
        QTest::newRow("missing") << "no-such.zip" << N;
        QTest::newRow("a folder") << "." << N;
    }
    void indexGivesTheExtractionsRows()
    {
        QFETCH(QString, archive);
        QFETCH(Index, index);
        const QString path = m_world->archive(archive);
        const std::optional<QStringList> fromIndex = readArchiveIndex(path);
        // Whether rows come back must match the table, before anything else is compared.
        QCOMPARE(fromIndex.has_value(), index == Index::Rows);
        // Only when the index gave rows is the extraction run to compare against.
        if (!fromIndex || archive == QLatin1String("."))
            return;
        // The whole lists are compared, so order counts as much as content.
        QCOMPARE(bytesOf(*fromIndex), bytesOf(extractedRows(path)));
    }

    // A compressed tar read in memory gives the rows of the tar inside, which
    // the table above holds to the extraction's; a stream the reading does
    // not take gives nothing (and is extracted).
    void compressedTarReadInMemory_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<QString>("tar"); // empty: nothing
        // The expected result of compressedStreamHoldsTar, which can be true even when the full
        // reading then declines.
        QTest::addColumn<bool>("looksLikeTar");
        QTest::newRow("gzip") << "plain.tar.gz"
                              << "plain.tar" << true;
        QTest::newRow("bzip2") << "plain.tar.bz2"
                               << "plain.tar" << true;
        QTest::newRow("xz") << "plain.tar.xz"
                            << "plain.tar" << true;
        QTest::newRow("zstd") << "plain.tar.zst"
                              << "plain.tar" << true;
        QTest::newRow("tgz, GNU long name") << "gnu-long.tgz"
                                            << "gnu-long.tar" << true;
        QTest::newRow("xz, ./ folder first") << "dot-root.tar.xz"
                                             << "dot-root.tar" << true;
        // The stream holds a tar, but one the index table above gives Nothing for, so the
        // in-memory reading declines it too.
        QTest::newRow("a tar the checks refuse: hard link") << "hardlink.tar.gz" << QString() << true;
        QTest::newRow("a tar the checks refuse: data after the end") << "junk-after.tar.gz" << QString() << true;
        QTest::newRow("text, no tar") << "text.gz" << QString() << false;
        // The inner stream of a double gzip is itself gzip, not a tar, so it does not look like
        // one.
        QTest::newRow("a gzip inside a gzip") << "double.tar.gz.gz" << QString() << false;
        // Small: the damage lies within the first block read.
        QTest::newRow("cut short") << "cut.tar.gz" << QString() << false;
        QTest::newRow("damaged in the middle") << "broken.tar.gz" << QString() << false;
        // The file's end must be the stream's: the archiver reports what
        // follows it, and takes a gzip's check value at the end.
        QTest::newRow("gzip, bytes after the end") << "junk.tar.gz" << QString() << true;
        QTest::newRow("gzip, check value damaged") << "bad-crc.tar.gz" << QString() << true;
        QTest::newRow("gzip, two members (left to the extraction)") << "members.tar.gz" << QString() << true;
        QTest::newRow("bzip2, bytes after the end") << "junk.tar.bz2" << QString() << true;
        // Two concatenated bzip2 streams are read as one tar, while two gzip members above are
        // left to the extraction.
        QTest::newRow("bzip2, two streams") << "streams.tar.bz2"
                                            << "plain.tar" << true;
        // An uncompressed tar and a zip are not streams, so both answers are negative.
        QTest::newRow("a plain tar is no stream") << "plain.tar" << QString() << false;
        QTest::newRow("a zip is no stream") << "nested.zip" << QString() << false;
    }
    void compressedTarReadInMemory()
    {
        QFETCH(QString, stream);
        QFETCH(QString, tar);
        QFETCH(bool, looksLikeTar);
        const QString path = m_world->archive(stream);
        // Only the zstd files can be missing, because the script skips them when no zstd command
        // exists.
        if (!QFile::exists(path))
            QSKIP("zstd is not installed");
        // The head is read once, and its signature feeds both calls.
        const ArchiveHead head = readArchiveHead(path);
        QCOMPARE(compressedStreamHoldsTar(path, head.signature), looksLikeTar);
        const std::optional<IndexTree> tree = readCompressedTarIndex(path, head.signature);
        QCOMPARE(tree.has_value(), !tar.isEmpty());
        if (!tree)
            return;
        const std::optional<QStringList> plain = readArchiveIndex(m_world->archive(tar));
        QVERIFY(plain.has_value());
        // The tree's rows must equal what the index gives for the plain tar, which the first table
        // already holds to the extraction.
        QCOMPARE(tree->rows(), *plain);
        // As a run reads it: the archive's path before each of the tar's rows.
        const IndexReadResult read = readArchiveIndexRows(path, "t.tgz/", nullptr, StreamReading::TarInside);
        QVERIFY(read.rows.has_value());
        // Same count as the plain tar, then the first row checked with its prefix.
        QCOMPARE(static_cast<qsizetype>(read.rows->size()), plain->size());
        QCOMPARE(QByteArray(read.rows->front().c_str()),
                 QByteArray::fromStdString("t.tgz/" + encodeNativePath(plain->front())));
    }

    // The rows the index may decline must still be the extraction's when it
    // gives them; this pins the extraction's rows of the declined archives
    // that the index leaves, so a change of the archiver shows.
    void declinedArchivesAreExtracted()
    {
        // The hard link extracts as a second file, b.txt.
        QCOMPARE(extractedRows(m_world->archive(QStringLiteral("hardlink.tar"))), (QStringList{"a.txt", "b.txt"}));
        // Cut to six tenths of full.zip, the extraction still yields the first four files but not
        // f4.txt.
        QCOMPARE(extractedRows(m_world->archive(QStringLiteral("truncated.zip"))),
                 (QStringList{"f0.txt", "f1.txt", "f2.txt", "f3.txt"}));
    }

    void walkOrder()
    {
        const std::optional<QStringList> rows = readArchiveIndex(m_world->archive(QStringLiteral("nested.zip")));
        QVERIFY(rows.has_value());
        // Rows come by depth: root files first, then those one folder deep, then two. Within a
        // depth they sort without regard to case, with upper case first on a tie. Names whose last
        // part starts with "~" (~tmp.txt, ~dir/~no.txt) and the empty folder give no row.
        // "./dot/x.txt" and "docs//two.txt" appear as "dot/x.txt" and "docs/two.txt".
        QCOMPARE(*rows, (QStringList{"B.txt", "b.txt", "Makefile", "readme.txt", "A/x.txt", "a/y.txt", "a/Z.txt",
                                     "docs/a.txt", "docs/two.txt", "dot/x.txt", "src/c.c", "~dir/inside.txt",
                                     "docs/img/b.png", "zz/q/r.txt"}));
    }

    void runLeavesNothing()
    {
        // QtTest runs the slots in the order they are declared, so this runs after all the others
        // and finds TEMP empty only if no run or extraction left anything behind.
        QCOMPARE(QDir(m_world->temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }
};

// Uses a QCoreApplication, as nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestArchiveIndex)
#include "tst_archive_index.moc"
