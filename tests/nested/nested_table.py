#!/usr/bin/env python3
"""Archives inside archives: corvane-list --nested over a table of archives made
by ordinary tools.

Each case says the rows it must give (in order), whether it is a problem (exit
status 1, and the words its line on standard error must hold) or not. Every
case is listed in each of these ways, and each must give exactly the case's
rows and problem line:

  --index, --extract, --extract --one-at-a-time, --index --jobs 4,
  --extract --jobs 4

and then the whole table in one run per way (rows of every archive in the
list's order, batches across archives), compared byte for byte between the
ways. Nothing may be left in the runs' TEMP and RAM folders.

usage: nested_table.py CORVANE_LIST
Exit 0 when every case holds, 1 when one does not, 77 when a tool is missing.
"""

import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "index_truth"))
import truth_common as tc  # noqa: E402
from nested_common import compress, tar_bytes, write, zip_bytes  # noqa: E402
import zip_quine  # noqa: E402

WAYS = [
    ("--index", 1, ()),
    ("--extract", 1, ()),
    ("--extract", 1, ("--one-at-a-time",)),
    ("--index", 4, ()),
    ("--extract", 4, ()),
]


TREE = [("dir/a.txt", b"hello\n"), ("b.txt", b"b\n")]
TREE_ROWS = ["b.txt", "dir/a.txt"]


def build_cases(work):
    """(name, paths, rows, problem words or None); rows without the archive's path
    are given relative to the case's first path."""
    cases = []
    tar = tar_bytes(TREE)

    def rows_of(archive, inner):
        return [archive + "/" + r for r in inner]

    # Compressed tars list the tar's files, no tar row in between.
    for name, tool, args in [
        ("t.tar.gz", "gzip", ("-c", "-n")),
        ("t.tgz", "gzip", ("-c", "-n")),
        ("t.tar.xz", "xz", ("-c",)),
        ("t.tar.zst", "zstd", ("-c", "-q")),
        ("t.tar.bz2", "bzip2", ("-c",)),
    ]:
        p = write(os.path.join(work, "tars", name), compress(tool, tar, args))
        cases.append((name, [p], rows_of(p, TREE_ROWS), None))

    # Compressed tars the index read takes apart or leaves to the extraction:
    # several members or frames, bytes after the stream's end, a late cut.
    # Each way must give the same rows and the same reason.
    gz = lambda d: compress("gzip", d, ("-c", "-n"))
    half = len(tar) // 1024 * 512
    after = "There are some data after the end of the payload data"
    for name, data, problem in [
        ("members.tar.gz", gz(tar[:half]) + gz(tar[half:]), None),
        ("junk.tar.gz", gz(tar) + b"trailing junk", after),
        ("zeros.tar.gz", gz(tar) + bytes(64), after),
        ("streams.tar.bz2", compress("bzip2", tar[:half]) + compress("bzip2", tar[half:]), None),
        ("junk.tar.bz2", compress("bzip2", tar) + b"junk", after),
        ("padded.tar.xz", compress("xz", tar) + bytes(8), None),
        ("junk.tar.xz", compress("xz", tar) + b"junk", after),
        ("frames.tar.zst", compress("zstd", tar[:half], ("-c", "-q")) + compress("zstd", tar[half:], ("-c", "-q")),
         None),
        ("junk.tar.zst", compress("zstd", tar, ("-c", "-q")) + b"junk junk", after),
    ]:
        p = write(os.path.join(work, "streams", name), data)
        cases.append((name, [p], rows_of(p, TREE_ROWS), problem))
    p = write(os.path.join(work, "streams", "holds-zip.tar.gz"),
              gz(tar_bytes([("in.zip", zip_bytes([("z.txt", b"z")])), ("y.txt", b"y")])))
    cases.append(("tar.gz holding a zip", [p], [p + "/in.zip", p + "/in.zip/z.txt", p + "/y.txt"], None))
    noise = random.Random(2)
    big = gz(tar_bytes([("f%03d.txt" % i, noise.randbytes(3000)) for i in range(120)]))
    p = write(os.path.join(work, "streams", "late-cut.tar.gz"), big[: len(big) * 3 // 4])
    cases.append(("tar.gz cut late", [p], None, "Unexpected end of data"))

    # A compressed file that is no tar stays as the archiver shows it.
    p = write(os.path.join(work, "note.txt.gz"), compress("gzip", b"just text\n", ("-c", "-n")))
    cases.append(("gzip of text", [p], [p + "/note.txt"], None))

    # A .deb: its data tar's files.
    root = os.path.join(work, "debroot")
    write(os.path.join(root, "DEBIAN", "control"),
          b"Package: nestcase\nVersion: 1.0\nArchitecture: all\nMaintainer: T <t@example.org>\n"
          b"Description: a test\n")
    write(os.path.join(root, "usr", "share", "nestcase", "data.txt"), b"data\n")
    deb = os.path.join(work, "nestcase.deb")
    subprocess.run([tc.need_tool("dpkg-deb"), "--root-owner-group", "-Zxz", "--build", root, deb],
                   stdout=subprocess.DEVNULL, check=True)
    # The archiver shows a .deb as its data tar (as it lists it plainly).
    cases.append(("deb", [deb], [deb + "/data.tar", deb + "/data.tar/usr/share/nestcase/data.txt"], None))

    # A zip in a zip in a zip in a zip: depth 3 looks into three of them.
    c = zip_bytes([("c.txt", b"c\n")])
    b = zip_bytes([("b.txt", b"b\n"), ("c.zip", c)])
    a = zip_bytes([("a.txt", b"a\n"), ("b.zip", b)])
    p = write(os.path.join(work, "chain", "outer.zip"), zip_bytes([("a.zip", a)]))
    cases.append(("chain", [p], [
        p + "/a.zip",
        p + "/a.zip/a.txt",
        p + "/a.zip/b.zip",
        p + "/a.zip/b.zip/b.txt",
        p + "/a.zip/b.zip/c.zip",
        p + "/a.zip/b.zip/c.zip/c.txt",
    ], None))
    d = zip_bytes([("d.txt", b"d\n")])
    c2 = zip_bytes([("c.txt", b"c\n"), ("d.zip", d)])
    b2 = zip_bytes([("c.zip", c2)])
    a2 = zip_bytes([("b.zip", b2)])
    p = write(os.path.join(work, "deep", "outer.zip"), zip_bytes([("a.zip", a2)]))
    cases.append(("past the depth", [p], [
        p + "/a.zip",
        p + "/a.zip/b.zip",
        p + "/a.zip/b.zip/c.zip",
        p + "/a.zip/b.zip/c.zip/c.txt",
        p + "/a.zip/b.zip/c.zip/d.zip",
    ], "Listed partly (5 files): a.zip/b.zip/c.zip/d.zip: not looked into: deeper than 3 levels"))

    # A jar in a release zip, next to a compressed tar in a sub-folder.
    jar = zip_bytes([("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n"), ("a/B.class", b"\xca\xfe\xba\xbe")])
    p = write(os.path.join(work, "release.zip"), zip_bytes([
        ("lib/app.jar", jar), ("src/code.tar.gz", compress("gzip", tar, ("-c", "-n"))), ("README", b"r\n")]))
    cases.append(("jar and tar.gz in a zip", [p], [
        p + "/README",
        p + "/lib/app.jar",
        p + "/lib/app.jar/a/B.class",
        p + "/lib/app.jar/META-INF/MANIFEST.MF",
        p + "/src/code.tar.gz",
        p + "/src/code.tar.gz/b.txt",
        p + "/src/code.tar.gz/dir/a.txt",
    ], None))

    # A .tar.gz and a .tgz of one stem side by side: the archiver names the
    # folder of each after its tar, x.tar, so they must not share a batch.
    p = write(os.path.join(work, "stems", "outer.zip"), zip_bytes([
        ("x.tar.gz", compress("gzip", tar, ("-c", "-n"))),
        ("x.tgz", compress("gzip", tar_bytes([("other.txt", b"o\n")]), ("-c", "-n")))]))
    cases.append(("same stem, .tar.gz and .tgz", [p], [
        p + "/x.tar.gz", p + "/x.tar.gz/b.txt", p + "/x.tar.gz/dir/a.txt", p + "/x.tgz", p + "/x.tgz/other.txt"],
        None))

    # Not an archive, though named as one: a row, nothing more, no problem.
    p = write(os.path.join(work, "fake", "outer.zip"), zip_bytes([("fake.zip", b"not a zip at all\n")]))
    cases.append(("not an archive inside", [p], [p + "/fake.zip"], None))

    # A link named like an archive is never looked into (it leads outside).
    secret = write(os.path.join(work, "outside", "secret.zip"), zip_bytes([("secret.txt", b"s\n")]))
    p = write(os.path.join(work, "links.tar"), tar_bytes([("real.txt", b"r\n")], [("evil.zip", secret)]))
    cases.append(("link named .zip", [p], [p + "/evil.zip", p + "/real.txt"], None))

    # An encrypted zip inside: its entries keep their rows; its path is named.
    encdir = os.path.join(work, "encsrc")
    write(os.path.join(encdir, "s.txt"), b"secret\n")
    enc = os.path.join(work, "enc.zip")
    subprocess.run([tc.need_tool("zip"), "-q", "-P", "pw", "-j", enc, os.path.join(encdir, "s.txt")], check=True)
    with open(enc, "rb") as f:
        enc_bytes = f.read()
    os.unlink(enc)
    p = write(os.path.join(work, "enc", "outer.zip"), zip_bytes([("enc.zip", enc_bytes), ("plain.txt", b"p\n")]))
    cases.append(("encrypted inner zip", [p], [p + "/enc.zip", p + "/enc.zip/s.txt", p + "/plain.txt"],
                  "enc.zip"))

    # A damaged tar.gz inside: its own row stays, its path is named.
    noise = random.Random(1)
    big = tar_bytes([("f%02d.txt" % i, noise.randbytes(4000)) for i in range(20)])
    gz = compress("gzip", big, ("-c", "-n"))
    p = write(os.path.join(work, "damaged", "outer.zip"),
              zip_bytes([("bad.tar.gz", gz[: len(gz) // 2]), ("ok.txt", b"o\n")]))
    cases.append(("damaged inner tar.gz", [p], None, "bad.tar.gz"))

    # A name with a newline (rows read with -0).
    p = write(os.path.join(work, "newline", "outer.zip"), zip_bytes([("new\nline.zip", zip_bytes([("x.txt", b"x")]))]))
    cases.append(("newline in a nested name", [p], [p + "/new\nline.zip", p + "/new\nline.zip/x.txt"], None))

    # A zip quine: its one member, r.zip, has the zip's own bytes. It keeps
    # its row and is named as a copy, not looked into again and again to the
    # depth (which would give r.zip/r.zip/... rows and no problem).
    quine = zip_quine.make_quine("r.zip")
    zip_quine.check(quine, "r.zip")
    copy = "not looked into: a copy of an archive that holds it"
    p = write(os.path.join(work, "quine", "self.zip"), quine)
    cases.append(("zip quine", [p], [p + "/r.zip"], "%s: Listed partly (1 file): r.zip: %s" % (p, copy)))
    # The quine inside an ordinary zip: looked into once, its copy of itself
    # one level down is not.
    p = write(os.path.join(work, "quine", "outer.zip"), zip_bytes([("r.zip", quine), ("note.txt", b"n\n")]))
    cases.append(("zip quine inside a zip", [p], [p + "/note.txt", p + "/r.zip", p + "/r.zip/r.zip"],
                  "%s: Listed partly (3 files): r.zip/r.zip: %s" % (p, copy)))

    # A wide nest of small bombs: 3 MiB each, 8 MiB for all together.
    zeros = zip_bytes([("zeros.bin", bytes(3 << 20))])
    p = write(os.path.join(work, "bombs", "outer.zip"),
              zip_bytes([("b%d.zip" % i, zeros) for i in range(1, 6)]))
    cases.append(("wide nest of bombs", [p], [
        p + "/b1.zip", p + "/b1.zip/zeros.bin",
        p + "/b2.zip", p + "/b2.zip/zeros.bin",
        p + "/b3.zip", p + "/b4.zip", p + "/b5.zip",
    ], "b3.zip: not looked into: the archives inside would take more than 8 MiB"))
    return cases


def run(binary, sb, way, paths):
    mode, jobs, extra = way
    return tc.run_list(binary, mode, paths, sb.env, jobs=jobs, null_rows=True,
                       extra=("--nested", "--nested-max-size", "8") + tuple(extra))


def rows_of(result):
    return [r.decode("utf-8", "surrogateescape") for r in result.out.split(b"\0") if r]


def main():
    binary = tc.find_binary(sys.argv[1] if len(sys.argv) > 1 else "")
    failures = []
    with tc.Sandbox("corvane-nested.") as sb:
        try:
            cases = build_cases(sb.work)
        except tc.Skip as e:
            print("skip:", e)
            return tc.SKIP
        whole = {}
        for name, paths, rows, problem in cases:
            seen = {}
            for way in WAYS:
                label = " ".join([way[0], "--jobs", str(way[1])] + list(way[2]))
                r = run(binary, sb, way, paths)
                got = rows_of(r)
                err = r.err.decode("utf-8", "replace")
                seen[label] = (got, r.rc, err)
                if r.timed_out or r.crashed:
                    failures.append("%s [%s]: timed out or crashed (%s)" % (name, label, r.rc))
                if rows is not None and got != rows:
                    failures.append("%s [%s]: rows differ:\n%s" % (name, label,
                                                                  "\n".join(tc.short_diff(got, rows, "got", "want"))))
                if problem is None and (r.rc != 0 or err):
                    failures.append("%s [%s]: status %d, stderr %r" % (name, label, r.rc, err))
                if problem is not None and (r.rc != 1 or problem not in err):
                    failures.append("%s [%s]: status %d, want 1 and %r on stderr, got %r" %
                                    (name, label, r.rc, problem, err))
                # One archive listed: one line on standard error, no other.
                if problem is not None and err.count("\n") != 1:
                    failures.append("%s [%s]: want one line on stderr, got %r" % (name, label, err))
                left = sb.leftovers()
                if left:
                    failures.append("%s [%s]: left %s" % (name, label, left))
                    sb.clear_leftovers()
            first = next(iter(seen.values()))
            for label, got in seen.items():
                if got != first:
                    failures.append("%s: [%s] differs from [%s]" % (name, label, next(iter(seen))))
            if name == "damaged inner tar.gz" and not any(x.endswith("/bad.tar.gz") for x in first[0]):
                failures.append("%s: the damaged archive's own row is missing: %s" % (name, first[0]))
        # The whole table in one run per way: the same bytes every way.
        all_paths = [p for _, paths, _, _ in cases for p in paths]
        for way in WAYS:
            r = run(binary, sb, way, all_paths)
            whole[way] = (r.out, r.rc, r.err)
            if sb.leftovers():
                failures.append("whole table %s: left %s" % (way, sb.leftovers()))
                sb.clear_leftovers()
        # Sizes and times (--long) too, from the index and from the extraction.
        longs = [tc.run_list(binary, mode, all_paths, sb.env, null_rows=True,
                             extra=("--nested", "--nested-max-size", "8", "--long")).out
                 for mode in ("--index", "--extract")]
        if sb.leftovers():
            failures.append("whole table --long: left %s" % sb.leftovers())
            sb.clear_leftovers()
        if longs[0] != longs[1]:
            failures.append("whole table --long: --index differs from --extract:\n%s" % "\n".join(
                tc.short_diff(rows_of_bytes(longs[0]), rows_of_bytes(longs[1]))))
        ref = whole[WAYS[0]]
        for way in WAYS[1:]:
            if whole[way] != ref:
                failures.append("whole table: %s differs from %s:\n%s" % (
                    way, WAYS[0], "\n".join(tc.short_diff(rows_of_bytes(whole[way][0]), rows_of_bytes(ref[0])))))
        expected_all = []
        for _, _, rows, _ in cases:
            if rows is not None:
                expected_all += rows
        missing = [x for x in expected_all if x not in rows_of_bytes(ref[0])]
        if missing:
            failures.append("whole table: rows missing: %s" % missing[:5])
    for f in failures:
        print("FAIL", f)
    print("%d cases, %d ways: %s" % (len(cases), len(WAYS), "ok" if not failures else "%d failures" % len(failures)))
    return 1 if failures else 0


def rows_of_bytes(out):
    return [r.decode("utf-8", "surrogateescape") for r in out.split(b"\0") if r]


if __name__ == "__main__":
    sys.exit(main())
