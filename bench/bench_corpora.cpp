// Compares five ways of listing the files inside archives, side by side, on
// five corpora built with fixed seeds (or on folders given on the command
// line, searched recursively):
//   A. 1000 small zips of 20 files each;
//   B. 4 zips of about 100 MB (large stored random members, one poorly
//      compressible deflated member, small text files);
//   C. 1 zip of 200,000 small entries;
//   D. 53 package-like archives: .deb (made by dpkg-deb), .whl and .jar,
//      .tar.xz and .tar.gz, and single .gz and .xz files, from a few KB to a
//      few MB;
//   E. 300 ordinary files in 50 documentation folders (text, HTML, pictures,
//      data, one .gz changelog each), listed with --skip-non-archives.
// The methods, each one whole run over a corpus:
//   1. one archiver per archive: corvane-list --extract with the flags of
//      --old-flags (default "--one-at-a-time": the extraction run before
//      batches; "--one-at-a-time --jobs 1 --temp-scratch" is the one before
//      that);
//   2. batched extraction: corvane-list --extract with its defaults (plus
//      the flags of --new-flags, none by default);
//   3. the index run: corvane-list --index;
//   4. a libarchive loop in this process (every format and filter, headers
//      read, data skipped): the floor for reading indexes;
//   5. a bare loop of the carried 7-Zip: "7z x" of each archive into a
//      scratch folder on disk, then its removal, one archive at a time;
//   6. and 7. archives inside archives looked into: corvane-list --nested
//      with --extract and with --index (their rows compared byte for byte).
// The methods run in interleaved rounds (the order turns each round); the
// table gives each method's median time and its min-max. Rows are counted
// for every method; methods 1-3 must agree, and the rows of 1 and 2 are
// compared byte for byte. Building the corpora is not timed.
//
//   bench_corpora [--scale S] [--only A,B,C,D,E] [--rounds N] [--methods 1,...,7]
//                 [--old-flags "FLAGS"] [--new-flags "FLAGS"] [--lister PROGRAM]
//                 [--ext EXT] [FOLDER...]
//
// --scale multiplies the corpora's archive counts (A, D), sizes (B) and
// entries (C). --old-flags may also come from CORVANE_BENCH_OLD_FLAGS (the
// option wins). --ext is what folders given on the command line are searched
// for (default * : every file); with folders, no corpus is built.
// Everything lives in one temporary folder, removed at the end.
#include "bare_archiver_loop.h"
#include "core/listing/archiver_command.h"
#include "core/listing/run_folder.h"
#include "platform/platform_error.h"
#include "platform/resource_store.h"
#include "platform/system_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <optional>

#ifndef CORVANE_LIST_PROGRAM
#define CORVANE_LIST_PROGRAM "corvane-list"
#endif

using namespace corvane;

namespace {

// Builds one corpus: out folder, corpus letter, scale, seed.
const char* const MakeCorpus = R"PY(
import sys, os, random, zipfile, tarfile, io, gzip, lzma, subprocess, shutil, math
out, which, scale, seed = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
os.makedirs(out, exist_ok=True)
rng = random.Random(seed * 131 + ord(which))
MB = 1024 * 1024
STAMP = (2021, 6, 1, 12, 0, 0)
EPOCH = 1622548800

def scaled(n):
    return max(1, int(round(n * scale)))

# A pool of pseudo-text, sliced for every text member: cheap to make, and it
# compresses about as well as source code or documentation.
WORDS = ('the of and to in is for on with as by at from this that be are it or an which '
         'value return static int void const struct include define buffer length index '
         'archive entry folder file path name size read write open close list error').split()
lines, total = [], 0
while total < 4 * MB:
    line = ' '.join(rng.choice(WORDS) for _ in range(rng.randint(3, 14))) + '\n'
    lines.append(line)
    total += len(line)
POOL = ''.join(lines).encode()

def text(n):
    if n >= len(POOL):
        return (POOL * (n // len(POOL) + 1))[:n]
    start = rng.randrange(len(POOL) - n)
    return POOL[start:start + n]

def binary(n):
    return rng.randbytes(n)

def mixed(n):
    # Half random, half text, in 4 KiB pieces: compresses to about 60%,
    # like compiled code.
    parts, done = [], 0
    while done < n:
        k = min(4096, n - done)
        parts.append(binary(k) if (done // 4096) % 2 == 0 else text(k))
        done += k
    return b''.join(parts)

def add(z, name, data, method=zipfile.ZIP_DEFLATED, level=None):
    info = zipfile.ZipInfo(name, date_time=STAMP)
    info.compress_type = method
    info.external_attr = 0o644 << 16
    z.writestr(info, data, compresslevel=level)

def corpus_a():
    for a in range(scaled(1000)):
        with zipfile.ZipFile(os.path.join(out, 'small-%04d.zip' % a), 'w') as z:
            for f in range(20):
                add(z, 'project-%d/%s/file-%02d.txt' % (a % 7, ('src', 'doc', 'test')[f % 3], f),
                    text(rng.randint(60, 3000)))

def corpus_b():
    # Each about 100 MB: two large stored members of random bytes (media or
    # already-compressed data, which zip programs store), one poorly
    # compressible deflated member, and some small text files.
    target = max(64 * 1024, int(100 * MB * scale))
    for a in range(4):
        with zipfile.ZipFile(os.path.join(out, 'large-%d.zip' % a), 'w') as z:
            for m in range(2):
                add(z, 'media/recording-%d-%d.bin' % (a, m), binary(int(target * 0.40)), zipfile.ZIP_STORED)
            add(z, 'data/tables-%d.dat' % a, mixed(int(target * 0.17)), level=1)
            for f in range(40):
                add(z, 'docs/note-%02d.txt' % f, text(rng.randint(2000, 20000)))

def corpus_c():
    n = scaled(200000)
    with zipfile.ZipFile(os.path.join(out, 'many-entries.zip'), 'w') as z:
        for i in range(n):
            add(z, 'tree/d%02d/e%02d/item-%06d.txt' % (i // 10000, (i // 100) % 100, i), text(rng.randint(0, 200)))

def payload_files(total, kind, name):
    # Members of one package: about total bytes over several files, text
    # and compiled-like, with paths a package of that kind has.
    count = max(3, min(400, total // 12000))
    sizes = [rng.random() ** 2 for _ in range(count)]
    scale_to = total / sum(sizes)
    files = []
    for i, s in enumerate(sizes):
        n = max(20, int(s * scale_to))
        compiled = i % 4 == 3
        if kind == 'deb':
            path = ('usr/lib/x86_64-linux-gnu/%s/lib%s-%d.so' % (name, name, i) if compiled
                    else 'usr/share/%s/%s/file-%03d.txt' % (name, ('doc', 'data', 'man')[i % 3], i))
        elif kind == 'whl':
            path = ('%s/_native%d.cpython-311-x86_64-linux-gnu.so' % (name, i) if compiled
                    else '%s/%s/mod_%03d.py' % (name, ('core', 'util', 'io')[i % 3], i))
        elif kind == 'jar':
            path = ('com/example/%s/%s/Class%03d.class' % (name, ('core', 'util')[i % 2], i) if i % 5
                    else 'resources/%s/messages-%03d.properties' % (name, i))
            compiled = i % 5 != 0
        else:
            path = ('%s-1.%d/%s/part-%03d.%s' % (name, i % 9, ('src', 'include', 'assets')[i % 3], i,
                                               'png' if compiled else 'c'))
        files.append((path, mixed(n) if compiled else text(n)))
    return files

def write_tar(path, mode, files):
    with tarfile.open(path, mode) as t:
        for name, data in files:
            info = tarfile.TarInfo(name)
            info.size, info.mtime, info.mode = len(data), EPOCH, 0o644
            t.addfile(info, io.BytesIO(data))

def corpus_d():
    kinds = [('deb', 12), ('whl', 12), ('jar', 10), ('tar.xz', 8), ('tar.gz', 6), ('gz', 3), ('xz', 2)]
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH))
    number = 0
    for kind, n in kinds:
        for k in range(scaled(n)):
            number += 1
            name = 'pkg%02d' % number
            total = int(math.exp(rng.uniform(math.log(4 * 1024), math.log(10 * MB))))
            target = os.path.join(out, '%s-1.%d.%s' % (name, k, kind))
            if kind == 'deb':
                root = os.path.join(out, 'tree-' + name)
                for p, data in payload_files(total, kind, name):
                    os.makedirs(os.path.dirname(os.path.join(root, p)), exist_ok=True)
                    with open(os.path.join(root, p), 'wb') as f:
                        f.write(data)
                os.makedirs(os.path.join(root, 'DEBIAN'))
                os.chmod(os.path.join(root, 'DEBIAN'), 0o755)
                with open(os.path.join(root, 'DEBIAN', 'control'), 'w') as f:
                    f.write('Package: %s\nVersion: 1.%d-1\nArchitecture: amd64\n'
                            'Maintainer: Bench <bench@example.invalid>\nDescription: generated package\n'
                            ' Made to be listed.\n' % (name, k))
                subprocess.run(['dpkg-deb', '--root-owner-group', '--build', root, target], check=True, env=env,
                               stdout=subprocess.DEVNULL)
                shutil.rmtree(root)
            elif kind in ('whl', 'jar'):
                with zipfile.ZipFile(target, 'w') as z:
                    for p, data in payload_files(total, kind, name):
                        add(z, p, data)
                    if kind == 'jar':
                        add(z, 'META-INF/MANIFEST.MF', b'Manifest-Version: 1.0\r\nCreated-By: bench\r\n')
                    else:
                        for meta in ('METADATA', 'WHEEL', 'RECORD'):
                            add(z, '%s-1.%d.dist-info/%s' % (name, k, meta), text(rng.randint(100, 3000)))
            elif kind.startswith('tar.'):
                write_tar(target, 'w:' + kind[4:], payload_files(total, kind, name))
            elif kind == 'gz':
                with open(target[:-3] + '.csv.gz', 'wb') as raw:
                    with gzip.GzipFile(filename=name + '.csv', mode='wb', fileobj=raw, mtime=EPOCH) as g:
                        g.write(text(total))
            else:
                with open(target[:-3] + '.log.xz', 'wb') as f:
                    f.write(lzma.compress(text(total)))

def corpus_e():
    # A documentation tree of ordinary files, as --ext '*' meets it: in each
    # of 50 folders a licence text, a README, an HTML page, a picture, some
    # data, and one gzip-compressed changelog.
    for k in range(scaled(50)):
        folder = os.path.join(out, 'doc-%02d' % k)
        os.makedirs(folder)
        files = {
            'copyright': text(rng.randint(800, 20000)),
            'README.md': text(rng.randint(200, 8000)),
            'index.html': b'<!DOCTYPE html>\n<html><body><pre>' + text(rng.randint(500, 30000)) + b'</pre></body></html>\n',
            'logo.png': b'\x89PNG\r\n\x1a\n' + binary(rng.randint(2000, 60000)),
            'data.bin': binary(rng.randint(100, 20000)),
        }
        for name, data in files.items():
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
        with open(os.path.join(folder, 'changelog.gz'), 'wb') as raw:
            with gzip.GzipFile(filename='changelog', mode='wb', fileobj=raw, mtime=EPOCH) as g:
                g.write(text(rng.randint(1000, 50000)))

{'A': corpus_a, 'B': corpus_b, 'C': corpus_c, 'D': corpus_d, 'E': corpus_e}[which]()
)PY";

constexpr int Seed = 20240601;
constexpr double MiB = 1024.0 * 1024.0;

enum Method {
    OneAtATime,
    NewExtraction,
    IndexRun,
    LibarchiveLoop,
    BareArchiverLoop,
    NestedExtraction,
    NestedIndex,
    MethodCount
};

const std::array<const char*, MethodCount> MethodNames = {
    "one archiver per archive", "batched extraction", "index run",       "libarchive loop",
    "bare 7z x loop",           "nested extraction",  "nested index run"};

struct Options {
    double scale = 1.0;
    QString only = QStringLiteral("A,B,C,D,E");
    int rounds = 3;
    std::array<bool, MethodCount> methods = {true, true, true, true, true, true, true};
    QStringList oldFlags = {QStringLiteral("--one-at-a-time")};
    QStringList newFlags;
    QString lister = QStringLiteral(CORVANE_LIST_PROGRAM);
    QString ext = QStringLiteral("*");
    QStringList folders;
};

// What one run of a method over a corpus gave.
struct RunResult {
    double seconds = 0;
    qint64 rows = 0;
    int failures = 0; // archives (or lister runs) that did not end well
    QString note;     // the first failure, told once
};

// Every run of one method over one corpus.
struct Figures {
    QList<double> seconds;
    QList<qint64> rows;
    int failures = 0;
    QString note;
};

struct Corpus {
    QString label;
    QString folder;       // given to the lister (searched for *.ext)
    QStringList archives; // the same files, for the loops in this process
    qint64 bytes = 0;
    std::array<Figures, MethodCount> figures;
    int rowComparisons = 0;
    int rowDifferences = 0;
    // The nested runs' rows, extraction against index.
    int nestedComparisons = 0;
    int nestedDifferences = 0;
};

QStringList splitFlags(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Reads "--name value" and "--name=value"; true when argument i is that
// option (i then points at its value's argument).
bool optionValue(const QStringList& args, int& i, const QString& name, QString& value)
{
    const QString& a = args[i];
    if (a == name && i + 1 < args.size()) {
        value = args[++i];
        return true;
    }
    if (a.startsWith(name + QLatin1Char('='))) {
        value = a.mid(name.size() + 1);
        return true;
    }
    return false;
}

std::optional<Options> parseOptions(const QStringList& args)
{
    Options o;
    const QByteArray envOld = qgetenv("CORVANE_BENCH_OLD_FLAGS");
    if (qEnvironmentVariableIsSet("CORVANE_BENCH_OLD_FLAGS"))
        o.oldFlags = splitFlags(QString::fromLocal8Bit(envOld));
    for (int i = 1; i < args.size(); ++i) {
        QString v;
        if (optionValue(args, i, QStringLiteral("--scale"), v)) {
            bool ok = false;
            o.scale = v.toDouble(&ok);
            if (!ok || o.scale <= 0 || o.scale > 10)
                return std::nullopt;
        } else if (optionValue(args, i, QStringLiteral("--only"), v)) {
            o.only = v.toUpper();
        } else if (optionValue(args, i, QStringLiteral("--rounds"), v)) {
            o.rounds = v.toInt();
            if (o.rounds < 1)
                return std::nullopt;
        } else if (optionValue(args, i, QStringLiteral("--methods"), v)) {
            o.methods.fill(false);
            for (const QString& m : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const int n = m.trimmed().toInt();
                if (n < 1 || n > MethodCount)
                    return std::nullopt;
                o.methods[n - 1] = true;
            }
        } else if (optionValue(args, i, QStringLiteral("--old-flags"), v)) {
            o.oldFlags = splitFlags(v);
        } else if (optionValue(args, i, QStringLiteral("--new-flags"), v)) {
            o.newFlags = splitFlags(v);
        } else if (optionValue(args, i, QStringLiteral("--lister"), v)) {
            o.lister = v;
        } else if (optionValue(args, i, QStringLiteral("--ext"), v)) {
            o.ext = v;
        } else if (args[i].startsWith(QLatin1String("--"))) {
            return std::nullopt;
        } else {
            o.folders << QDir(args[i]).absolutePath();
        }
    }
    return o;
}

// The files under folder named *.ext (every file for "*"), sorted, and
// their total size.
QStringList findArchives(const QString& folder, const QString& ext, qint64& bytes)
{
    QStringList found;
    const QStringList filter = ext == QLatin1String("*") ? QStringList() : QStringList{QStringLiteral("*.") + ext};
    QDirIterator it(folder, filter, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    bytes = 0;
    while (it.hasNext()) {
        found << it.next();
        bytes += it.fileInfo().size();
    }
    found.sort();
    return found;
}

// The number of NUL bytes in a file (the lister's rows with --null), or -1
// when it cannot be read.
qint64 countNulRows(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    qint64 rows = 0;
    while (!f.atEnd()) {
        const QByteArray chunk = f.read(1 << 20);
        rows += chunk.count('\0');
    }
    return rows;
}

bool sameBytes(const QString& a, const QString& b)
{
    QFile fa(a);
    QFile fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd()) {
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    }
    return true;
}

QString lastLines(const QString& path, int lines)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList all = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QStringLiteral(" | "));
}

// One run of the lister over the corpus folder, its rows (NUL-ended) to
// rowsFile; TEMP points into the bench's own folder.
RunResult runLister(const Options& o, const Corpus& c, const QStringList& flags, const QString& rowsFile,
                    const QString& temp)
{
    RunResult r;
    QFile::remove(rowsFile);
    const QString errors = temp + QStringLiteral("/lister-errors.txt");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), temp);
    p.setProcessEnvironment(env);
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(errors);
    const QStringList arguments = flags + QStringList{QStringLiteral("--null"),
                                                      QStringLiteral("--ext"),
                                                      o.ext,
                                                      QStringLiteral("-o"),
                                                      rowsFile,
                                                      QStringLiteral("--"),
                                                      c.folder};
    QElapsedTimer t;
    t.start();
    p.start(o.lister, arguments);
    const bool started = p.waitForStarted(-1);
    if (started)
        p.waitForFinished(-1);
    r.seconds = t.nsecsElapsed() / 1e9;
    r.rows = countNulRows(rowsFile);
    if (!started || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        r.failures = 1;
        r.note = started ? QStringLiteral("exit %1: %2").arg(p.exitCode()).arg(lastLines(errors, 3))
                         : QStringLiteral("could not start %1").arg(o.lister);
    }
    return r;
}

struct ArchiveReader {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveReader>;

// Opens an archive with every format and filter; a single compressed file
// (plain .gz, .xz), which no archive format takes, is opened again as one
// raw entry, as 7-Zip extracts it as one file.
ArchivePtr openArchive(const QByteArray& path)
{
    for (bool raw : {false, true}) {
        ArchivePtr a(archive_read_new());
        archive_read_support_filter_all(a.get());
        if (raw)
            archive_read_support_format_raw(a.get());
        else
            archive_read_support_format_all(a.get());
        if (archive_read_open_filename(a.get(), path.constData(), 64 * 1024) == ARCHIVE_OK)
            return a;
    }
    return nullptr;
}

// Method 4: every archive's headers read in this process, data skipped;
// rows are the entries that are not folders.
RunResult libarchiveLoop(const Corpus& c)
{
    RunResult r;
    QElapsedTimer t;
    t.start();
    for (const QString& path : c.archives) {
        ArchivePtr a = openArchive(QFile::encodeName(path));
        if (!a) {
            if (r.failures++ == 0)
                r.note = QStringLiteral("cannot open %1").arg(path);
            continue;
        }
        archive_entry* entry = nullptr;
        int status;
        while ((status = archive_read_next_header(a.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
            if (archive_entry_filetype(entry) != AE_IFDIR)
                ++r.rows;
            if (archive_read_data_skip(a.get()) != ARCHIVE_OK) {
                status = ARCHIVE_FATAL;
                break;
            }
        }
        if (status != ARCHIVE_EOF && r.failures++ == 0)
            r.note = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(archive_error_string(a.get())));
    }
    r.seconds = t.nsecsElapsed() / 1e9;
    return r;
}

// Method 5: the bare loop of the carried archiver (bare_archiver_loop.h).
RunResult bareLoop(const Corpus& c, const RunFolder& run)
{
    const BareLoopResult bare = bareArchiverLoop(c.archives, run);
    RunResult r;
    r.seconds = bare.seconds;
    r.rows = bare.files;
    r.failures = bare.failures;
    r.note = bare.note;
    return r;
}

QString timeCell(const Figures& f)
{
    if (f.seconds.isEmpty())
        return QStringLiteral("-");
    const auto [lo, hi] = std::minmax_element(f.seconds.begin(), f.seconds.end());
    // A run that failed has no meaningful time: marked.
    return QStringLiteral("%1 s (%2–%3)%4")
        .arg(median(f.seconds), 0, 'f', 3)
        .arg(*lo, 0, 'f', 3)
        .arg(*hi, 0, 'f', 3)
        .arg(f.failures ? QStringLiteral(" FAILED") : QString());
}

QString ratioCell(const Figures& top, const Figures& bottom)
{
    if (top.seconds.isEmpty() || bottom.seconds.isEmpty() || median(bottom.seconds) <= 0)
        return QStringLiteral("-");
    return QString::number(median(top.seconds) / median(bottom.seconds), 'f', 2);
}

// The rows a method gave: one number when every round agreed.
QString rowsCell(const Figures& f)
{
    if (f.rows.isEmpty())
        return QStringLiteral("-");
    QList<qint64> distinct = f.rows;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    QStringList parts;
    for (qint64 n : distinct)
        parts << (n < 0 ? QStringLiteral("no rows file") : QString::number(n));
    QString cell = parts.join(QStringLiteral(" / "));
    if (f.failures)
        cell += QStringLiteral(" (%1 failed)").arg(f.failures);
    return cell;
}

void print(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

bool buildCorpus(QChar letter, const QString& folder, double scale)
{
    QProcess py;
    py.setProcessChannelMode(QProcess::ForwardedChannels);
    py.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(MakeCorpus), folder, QString(letter),
                                         QString::number(scale, 'g', 6), QString::number(Seed)});
    return py.waitForFinished(-1) && py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
}

QString corpusLabel(QChar letter, double scale)
{
    auto n = [&](double v) { return QString::number(std::max<qint64>(1, qRound64(v * scale))); };
    switch (letter.unicode()) {
    case 'A':
        return QStringLiteral("A: %1 small zips").arg(n(1000));
    case 'B':
        return QStringLiteral("B: 4 zips of %1 MB").arg(100 * scale, 0, 'g', 3);
    case 'C':
        return QStringLiteral("C: 1 zip of %1 entries").arg(n(200000));
    case 'E':
        return QStringLiteral("E: %1 ordinary files").arg(n(300));
    default:
        return QStringLiteral("D: package-like archives");
    }
}

// Every round runs each chosen method once over the corpus, starting one
// method further each round.
void measure(const Options& o, Corpus& c, const RunFolder* bare, const QString& work)
{
    const QString temp = work + QStringLiteral("/lister-temp");
    const QString rowsFolder = work + QStringLiteral("/rows");
    QDir().mkpath(temp);
    QDir().mkpath(rowsFolder);
    auto rowsFile = [&](int m) { return rowsFolder + QStringLiteral("/rows-%1").arg(m + 1); };
    // Ordinary files are no failure of the lister's (corpus E).
    const QStringList extra =
        c.label.startsWith(QLatin1Char('E')) ? QStringList{QStringLiteral("--skip-non-archives")} : QStringList();
    QList<int> chosen;
    for (int m = 0; m < MethodCount; ++m) {
        if (o.methods[m])
            chosen << m;
    }
    for (int round = 0; round < o.rounds; ++round) {
        for (int k = 0; k < chosen.size(); ++k) {
            const int m = chosen[(k + round) % chosen.size()];
            RunResult r;
            switch (m) {
            case OneAtATime:
                r = runLister(o, c, QStringList{QStringLiteral("--extract")} + o.oldFlags + extra, rowsFile(m), temp);
                break;
            case NewExtraction:
                r = runLister(o, c, QStringList{QStringLiteral("--extract")} + o.newFlags + extra, rowsFile(m), temp);
                break;
            case IndexRun:
                r = runLister(o, c, QStringList{QStringLiteral("--index")} + extra, rowsFile(m), temp);
                break;
            case LibarchiveLoop:
                r = libarchiveLoop(c);
                break;
            case NestedExtraction:
                r = runLister(o, c, QStringList{QStringLiteral("--extract"), QStringLiteral("--nested")} + extra,
                              rowsFile(m), temp);
                break;
            case NestedIndex:
                r = runLister(o, c, QStringList{QStringLiteral("--index"), QStringLiteral("--nested")} + extra,
                              rowsFile(m), temp);
                break;
            default:
                r = bareLoop(c, *bare);
                break;
            }
            Figures& f = c.figures[m];
            f.seconds << r.seconds;
            f.rows << r.rows;
            f.failures += r.failures;
            if (f.note.isEmpty())
                f.note = r.note;
            print(QStringLiteral("  round %1, %2: %3 s, %4 rows%5")
                      .arg(round + 1)
                      .arg(QLatin1String(MethodNames[m]))
                      .arg(r.seconds, 0, 'f', 3)
                      .arg(r.rows)
                      .arg(r.failures ? QStringLiteral(", %1 failure(s): %2").arg(r.failures).arg(r.note) : QString()));
        }
        if (o.methods[OneAtATime] && o.methods[NewExtraction]) {
            ++c.rowComparisons;
            if (!sameBytes(rowsFile(OneAtATime), rowsFile(NewExtraction)))
                ++c.rowDifferences;
        }
        if (o.methods[NestedExtraction] && o.methods[NestedIndex]) {
            ++c.nestedComparisons;
            if (!sameBytes(rowsFile(NestedExtraction), rowsFile(NestedIndex)))
                ++c.nestedDifferences;
        }
    }
    QDir(rowsFolder).removeRecursively();
    QDir(temp).removeRecursively();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> parsed = parseOptions(app.arguments());
    if (!parsed) {
        std::fprintf(stderr, "usage: bench_corpora [--scale S] [--only A,B,C,D,E] [--rounds N] [--methods 1,...,7]\n"
                             "       [--old-flags \"FLAGS\"] [--new-flags \"FLAGS\"] [--lister PROGRAM] [--ext EXT] "
                             "[FOLDER...]\n");
        return 2;
    }
    const Options& o = *parsed;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString work = dir.path();

    print(
        QStringLiteral("corpora benchmark: %1 round(s), scale %2, lister %3").arg(o.rounds).arg(o.scale).arg(o.lister));
    print(QStringLiteral("one archiver per archive: --extract %1; batched extraction: --extract %2")
              .arg(o.oldFlags.join(QLatin1Char(' ')), o.newFlags.join(QLatin1Char(' '))));

    // The bare loop's archiver, staged once, in a run folder of its own.
    RunFolder bare;
    if (o.methods[BareArchiverLoop]) {
        try {
            QDir().mkpath(work + QStringLiteral("/bare"));
            bare = stageBareArchiver(work + QStringLiteral("/bare"));
        } catch (const PlatformError& e) {
            std::fprintf(stderr, "cannot stage the archiver: %s\n", qPrintable(e.description()));
            return 1;
        }
    }

    QList<Corpus> corpora;
    if (!o.folders.isEmpty()) {
        for (const QString& folder : o.folders) {
            Corpus c;
            c.label = folder;
            c.folder = folder;
            corpora << c;
        }
    } else {
        for (const QChar letter :
             {QLatin1Char('A'), QLatin1Char('B'), QLatin1Char('C'), QLatin1Char('D'), QLatin1Char('E')}) {
            if (!o.only.contains(letter))
                continue;
            Corpus c;
            c.label = QString(letter);
            c.folder = work + QStringLiteral("/corpus-") + letter;
            corpora << c;
        }
    }

    for (Corpus& c : corpora) {
        const bool built = o.folders.isEmpty();
        if (built) {
            const QChar letter = c.label[0];
            double scale = o.scale;
            // B alone is 400 MB at scale 1, and its one-at-a-time run writes
            // one archive's 100 MB on disk: scaled down when room is short.
            if (letter == QLatin1Char('B')) {
                const double avail = QStorageInfo(work).bytesAvailable();
                const double need = 600 * MiB * scale + 1024 * MiB;
                if (avail < need) {
                    scale = std::max(0.01, (avail - 1024 * MiB) / (600 * MiB));
                    print(QStringLiteral("only %1 MB free: corpus B scaled down to %2")
                              .arg(avail / MiB, 0, 'f', 0)
                              .arg(scale, 0, 'f', 3));
                }
            }
            c.label = corpusLabel(letter, scale);
            QElapsedTimer t;
            t.start();
            if (!buildCorpus(letter, c.folder, scale)) {
                std::fprintf(stderr, "could not build corpus %c\n", letter.toLatin1());
                return 1;
            }
            c.archives = findArchives(c.folder, o.ext, c.bytes);
            print(QStringLiteral("%1: %2 archives, %3 MB, built in %4 s")
                      .arg(c.label)
                      .arg(c.archives.size())
                      .arg(c.bytes / MiB, 0, 'f', 1)
                      .arg(t.elapsed() / 1000.0, 0, 'f', 1));
        } else {
            c.archives = findArchives(c.folder, o.ext, c.bytes);
            print(QStringLiteral("%1: %2 archives, %3 MB")
                      .arg(c.label)
                      .arg(c.archives.size())
                      .arg(c.bytes / MiB, 0, 'f', 1));
        }
        measure(o, c, o.methods[BareArchiverLoop] ? &bare : nullptr, work);
        // A built corpus goes once measured, so only one is on disk at a time.
        if (built)
            QDir(c.folder).removeRecursively();
    }
    bare.release();

    print(QString());
    print(QStringLiteral("| corpus | one archiver per archive | batched extraction | index run | libarchive loop | "
                         "bare 7z x loop | nested extraction | nested index run | "
                         "ratios: index/libarchive, batched/bare, batched/one per archive, nested/plain extraction |"));
    print(QStringLiteral("|---|---|---|---|---|---|---|---|---|"));
    for (const Corpus& c : corpora) {
        QString line = QStringLiteral("| %1 (%2 archives, %3 MB) |")
                           .arg(c.label)
                           .arg(c.archives.size())
                           .arg(c.bytes / MiB, 0, 'f', 1);
        for (const Figures& f : c.figures)
            line += QLatin1Char(' ') + timeCell(f) + QStringLiteral(" |");
        line += QStringLiteral(" %1, %2, %3, %4 |")
                    .arg(ratioCell(c.figures[IndexRun], c.figures[LibarchiveLoop]),
                         ratioCell(c.figures[NewExtraction], c.figures[BareArchiverLoop]),
                         ratioCell(c.figures[NewExtraction], c.figures[OneAtATime]),
                         ratioCell(c.figures[NestedExtraction], c.figures[NewExtraction]));
        print(line);
    }
    print(QString());
    print(QStringLiteral("Rows (libarchive loop: entries that are not folders; bare 7z x loop: extracted files):"));
    print(QStringLiteral("| corpus | one archiver per archive | batched extraction | index run | libarchive loop | "
                         "bare 7z x loop | nested extraction | nested index run | "
                         "rows of 1 and 2 | nested rows of 6 and 7 |"));
    print(QStringLiteral("|---|---|---|---|---|---|---|---|---|---|"));
    int status = 0;
    for (const Corpus& c : corpora) {
        QString line = QStringLiteral("| %1 |").arg(c.label);
        for (const Figures& f : c.figures)
            line += QLatin1Char(' ') + rowsCell(f) + QStringLiteral(" |");
        const QString compared = c.rowComparisons == 0   ? QStringLiteral("-")
                                 : c.rowDifferences == 0 ? QStringLiteral("same rows")
                                                         : QStringLiteral("ROWS DIFFER");
        const QString nestedCompared = c.nestedComparisons == 0   ? QStringLiteral("-")
                                       : c.nestedDifferences == 0 ? QStringLiteral("same rows")
                                                                  : QStringLiteral("ROWS DIFFER");
        print(line + QLatin1Char(' ') + compared + QStringLiteral(" | ") + nestedCompared + QStringLiteral(" |"));
    }
    for (const Corpus& c : corpora) {
        QList<qint64> listerRows;
        for (int m : {OneAtATime, NewExtraction, IndexRun})
            listerRows += c.figures[m].rows;
        std::sort(listerRows.begin(), listerRows.end());
        if (!listerRows.isEmpty() && listerRows.front() != listerRows.back()) {
            print(QStringLiteral("WARNING: %1: the lister's row counts differ between methods 1-3 (%2 to %3)")
                      .arg(c.label)
                      .arg(listerRows.front())
                      .arg(listerRows.back()));
            status = 3;
        }
        if (c.rowDifferences || c.nestedDifferences)
            status = 3;
        for (int m = 0; m < MethodCount; ++m) {
            if (c.figures[m].failures)
                print(QStringLiteral("note: %1, %2: %3 failure(s), first: %4")
                          .arg(c.label, QLatin1String(MethodNames[m]))
                          .arg(c.figures[m].failures)
                          .arg(c.figures[m].note));
        }
    }
    return status;
}
