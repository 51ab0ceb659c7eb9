#!/usr/bin/env python3
"""corvane-list --index against --extract on archives made by ordinary tools.

For each archive of the table (made in a private temporary folder that is
removed at the end) it runs

    corvane-list --index   --jobs 1 ARCHIVE
    corvane-list --extract --jobs 1 ARCHIVE

and compares standard output byte for byte, the exit status and standard
error. One line per case ("same" or "DIFFERS" with a short diff). Exit 0 when
every case is the same, 1 when any differs, 77 when a tool the table needs is
missing (the tool is named).

usage: real_tool_archives.py [--only SUBSTRING] [CORVANE_LIST]
       (or CORVANE_LIST=... real_tool_archives.py)
"""

import argparse
import concurrent.futures
import os
import queue
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import truth_common as tc  # noqa: E402

FIXED_TIME = "2024-03-04 05:06:07"
WORKERS = 3

# Every tool the table uses; a missing one makes the whole check a skip.
# lz4 is not among them: without it that one case says "not made".
TOOLS = ["tar", "gzip", "bzip2", "xz", "zstd", "lzip", "lzma", "zip", "ar", "cpio",
         "dpkg-deb", "genisoimage", "mke2fs", "find", "head", "touch"]


def sh(cmd, cwd=None, env=None, stdin=None, stdout=None):
    """Runs a tool that makes an archive; its failure stops the case."""
    try:
        result = subprocess.run(cmd, cwd=cwd, env=env, stdin=stdin, stdout=stdout or subprocess.PIPE,
                                stderr=subprocess.PIPE, shell=isinstance(cmd, str))
    except FileNotFoundError as e:
        raise RuntimeError("missing tool: %s" % e.filename)
    if result.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (cmd if isinstance(cmd, str) else " ".join(cmd),
                                                   result.returncode,
                                                   result.stderr.decode("utf-8", "replace").strip()[:300]))
    return result


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_trees(base):
    """plain/: files, folders, an empty file and an empty folder.
    linked/: the same with a file link and a folder link inside the tree."""
    plain = os.path.join(base, "plain")
    write(os.path.join(plain, "hello.txt"), b"hello\n")
    write(os.path.join(plain, "empty.txt"), b"")
    write(os.path.join(plain, "sub", "inner.txt"), b"inner " * 50)
    write(os.path.join(plain, "sub", "deeper", "deep.txt"), b"deep\n")
    os.makedirs(os.path.join(plain, "emptydir"))
    linked = os.path.join(base, "linked")
    write(os.path.join(linked, "hello.txt"), b"hello\n")
    write(os.path.join(linked, "sub", "inner.txt"), b"inner\n")
    os.symlink("hello.txt", os.path.join(linked, "link-to-hello"))
    os.symlink("sub", os.path.join(linked, "link-to-sub"))
    os.symlink("sub/inner.txt", os.path.join(linked, "link-to-inner"))
    hard = os.path.join(base, "hard")
    write(os.path.join(hard, "one.txt"), b"one\n")
    os.link(os.path.join(hard, "one.txt"), os.path.join(hard, "two.txt"))
    longname = os.path.join(base, "long")
    write(os.path.join(longname, "d" * 60, "e" * 60, "f" * 70 + ".txt"), b"long\n")
    odd = os.path.join(base, "odd")
    write(os.path.join(odd, "caf\u00e9.txt"), b"x\n")
    write(os.path.join(odd, "back\\slash.txt"), b"x\n")
    write(os.path.join(odd, "co:lon.txt"), b"x\n")
    write(os.path.join(odd, "under_score.txt"), b"x\n")
    write(os.path.join(odd, "blank name.txt"), b"x\n")
    sparse = os.path.join(base, "sparse")
    os.makedirs(sparse)
    with open(os.path.join(sparse, "holes.bin"), "wb") as f:
        f.write(b"start")
        f.seek(1 << 20)
        f.write(b"end")
    for tree in (plain, linked, hard, longname, odd, sparse):
        sh(["find", tree, "-exec", "touch", "-h", "-d", FIXED_TIME, "{}", "+"])
    return {"plain": plain, "linked": linked, "hard": hard, "long": longname, "odd": odd,
            "sparse": sparse}


def tar_case(name, tree, args, suffix="tar"):
    def build(trees, out):
        path = os.path.join(out, name + "." + suffix)
        sh(["tar"] + args + ["-cf", path, "."], cwd=trees[tree])
        return path
    return (name, build)


def compressed_tar(name, compressor_args, suffix):
    def build(trees, out):
        path = os.path.join(out, name + "." + suffix)
        sh(["tar", "--format=gnu"] + compressor_args + ["-cf", path, "."], cwd=trees["plain"])
        return path
    return (name, build)


def single_stream(name, cmd, archive_name):
    """A one-file compressed stream: cmd reads the file on stdin, writes the archive."""
    def build(trees, out):
        path = os.path.join(out, archive_name)
        with open(os.path.join(trees["plain"], "sub", "inner.txt"), "rb") as src, open(path, "wb") as dst:
            sh(cmd, stdin=src, stdout=dst)
        return path
    return (name, build)


def gzip_named(name, extra, archive_name):
    """gzip of a file named hello.txt (keeps it, stores the name unless -n)."""
    def build(trees, out):
        path = os.path.join(out, archive_name)
        with open(path, "wb") as dst:
            sh(["gzip", "-c"] + extra + ["hello.txt"], cwd=trees["plain"], stdout=dst)
        return path
    return (name, build)


def cpio_case(name, fmt, tree="plain"):
    def build(trees, out):
        path = os.path.join(out, name + ".cpio")
        listing = sh("find . -mindepth 1 | LC_ALL=C sort", cwd=trees[tree]).stdout
        with open(path, "wb") as dst:
            proc = subprocess.run(["cpio", "--quiet", "-o", "-H", fmt], cwd=trees[tree], input=listing,
                                  stdout=dst, stderr=subprocess.PIPE)
            if proc.returncode != 0:
                raise RuntimeError("cpio -H %s failed: %s" % (fmt, proc.stderr.decode(errors="replace")))
        return path
    return (name, build)


def zip_case(name, args, tree="plain", suffix="zip"):
    def build(trees, out):
        path = os.path.join(out, name + "." + suffix)
        sh(["zip", "-q", "-X"] + args + [path, "-r", "."], cwd=trees[tree])
        return path
    return (name, build)


def zip_streamed(trees, out):
    """zip writing to a pipe: every entry has a data descriptor."""
    path = os.path.join(out, "zip-streamed.zip")
    proc = subprocess.run(["zip", "-q", "-X", "-r", "-", "."], cwd=trees["plain"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise RuntimeError("zip to a pipe failed: %s" % proc.stderr.decode(errors="replace"))
    with open(path, "wb") as dst:
        dst.write(proc.stdout)
    return path


def zip_from_stdin(trees, out):
    """zip of standard input: one entry named '-' with a data descriptor."""
    path = os.path.join(out, "zip-stdin.zip")
    proc = subprocess.run(["zip", "-q", "-X", path, "-"], input=b"from stdin\n", stderr=subprocess.PIPE)
    if proc.returncode != 0:
        raise RuntimeError("zip - failed")
    return path


def seven_case(name, args, tree="plain", suffix="7z"):
    def build(trees, out):
        path = os.path.join(out, name + "." + suffix)
        sh([tc.seven_zip(), "a", "-bd", "-y"] + args + [path, "."], cwd=trees[tree])
        return path
    return (name, build)


def ar_case(trees, out):
    path = os.path.join(out, "members.a")
    src = trees["plain"]
    sh(["ar", "rc", path, "hello.txt", "empty.txt", os.path.join("sub", "inner.txt")], cwd=src)
    return path


def ar_underscore(trees, out):
    path = os.path.join(out, "libunder.a")
    sh(["ar", "rc", path, "under_score.txt", "blank name.txt"], cwd=trees["odd"])
    return path


def deb_case(name, compression):
    def build(trees, out):
        pkg = os.path.join(out, name + "-pkg")
        write(os.path.join(pkg, "DEBIAN", "control"),
              b"Package: corvane-probe\nVersion: 1.0\nArchitecture: all\n"
              b"Maintainer: Probe <probe@example.invalid>\nDescription: probe\n")
        write(os.path.join(pkg, "usr", "share", "doc", "corvane-probe", "README"), b"probe\n")
        write(os.path.join(pkg, "usr", "bin", "probe"), b"#!/bin/sh\n")
        path = os.path.join(out, name + ".deb")
        args = ["dpkg-deb", "--root-owner-group", "-Z" + compression, "--build", pkg, path]
        sh(args, env=dict(os.environ, SOURCE_DATE_EPOCH="1709528767"))
        tc.remove_tree(pkg)
        return path
    return (name, build)


def iso_case(name, args):
    def build(trees, out):
        path = os.path.join(out, name + ".iso")
        sh(["genisoimage", "-quiet"] + args + ["-o", path, trees["plain"]])
        return path
    return (name, build)


def ext2_case(trees, out):
    path = os.path.join(out, "image.ext2")
    with open(path, "wb") as f:
        f.truncate(1 << 20)
    sh(["mke2fs", "-q", "-F", "-t", "ext2", "-d", trees["plain"], path],
       env=dict(os.environ, E2FSPROGS_FAKE_TIME="1709528767"))
    return path


def zeros(name, size):
    def build(trees, out):
        path = os.path.join(out, name)
        with open(path, "wb") as f:
            f.write(b"\0" * size)
        return path
    return (name, build)


def empty_tar(trees, out):
    path = os.path.join(out, "nothing.tar")
    sh(["tar", "-cf", path, "-T", "/dev/null"])
    return path


def incremental_listed(trees, out):
    path = os.path.join(out, "incremental-g.tar")
    snap = os.path.join(out, "snapshot.snar")
    sh(["tar", "-g", snap, "-cf", path, "."], cwd=trees["plain"])
    os.unlink(snap)
    return path


def multi_gzip(trees, out):
    """Two gzip members joined: one stream to gzip itself."""
    path = os.path.join(out, "joined.txt.gz")
    with open(path, "wb") as dst:
        for part in (b"first\n", b"second\n"):
            dst.write(subprocess.run(["gzip", "-c", "-n"], input=part, stdout=subprocess.PIPE,
                                     check=True).stdout)
    return path


def tar_of_tgz(trees, out):
    """A tar holding a tar.gz: listed as one tar (the inner archive is a file)."""
    inner = os.path.join(trees["plain"], "..", "inner.tar.gz")
    sh(["tar", "-czf", inner, "hello.txt"], cwd=trees["plain"])
    path = os.path.join(out, "outer.tar")
    sh(["tar", "-cf", path, "inner.tar.gz"], cwd=os.path.dirname(inner))
    os.unlink(inner)
    return path


def python_zip(name, entries, stream=False):
    """A zip made by Python's zipfile (ENTRIES: (name, data or None for a folder)); STREAM
    writes to a pipe-like object, so every entry gets a data descriptor."""
    def build(trees, out):
        import io
        import warnings
        import zipfile

        class Unseekable(io.RawIOBase):
            def __init__(self, f):
                self.f = f

            def writable(self):
                return True

            def write(self, b):
                return self.f.write(b)

        path = os.path.join(out, name + ".zip")
        with open(path, "wb") as raw:
            target = Unseekable(raw) if stream else raw
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")  # zipfile warns of a duplicate name
                with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
                    for entry, data in entries:
                        info = zipfile.ZipInfo(entry, date_time=(2024, 3, 4, 5, 6, 8))
                        if data is None:
                            info.external_attr = (0o40755 << 16) | 0x10
                            z.writestr(info, b"")
                        else:
                            info.external_attr = 0o100644 << 16
                            z.writestr(info, data, zipfile.ZIP_DEFLATED)
        return path
    return (name, build)


def python_tar(name, fmt_name, entries):
    def build(trees, out):
        import io
        import tarfile
        path = os.path.join(out, name + ".tar")
        fmt = {"pax": tarfile.PAX_FORMAT, "gnu": tarfile.GNU_FORMAT, "ustar": tarfile.USTAR_FORMAT}[fmt_name]
        with tarfile.open(path, "w", format=fmt, encoding="utf-8") as t:
            for entry, data in entries:
                info = tarfile.TarInfo(entry)
                info.mtime = 1709528767
                if data is None:
                    info.type = tarfile.DIRTYPE
                    info.mode = 0o755
                    t.addfile(info)
                else:
                    info.size = len(data)
                    t.addfile(info, io.BytesIO(data))
        return path
    return (name, build)


def tar_appended_duplicate(trees, out):
    """tar -r of a file already in the archive: two members of one name."""
    path = os.path.join(out, "appended.tar")
    sh(["tar", "-cf", path, "hello.txt", "sub"], cwd=trees["plain"])
    sh(["tar", "-rf", path, "hello.txt"], cwd=trees["plain"])
    return path


def tar_absolute(trees, out):
    """tar -P keeps the leading '/' of the names."""
    path = os.path.join(out, "absolute.tar")
    sh(["tar", "-P", "-cf", path, os.path.join(trees["plain"], "hello.txt"), os.path.join(trees["plain"], "sub")])
    return path


def gzip_of_empty(trees, out):
    path = os.path.join(out, "empty.txt.gz")
    with open(path, "wb") as dst:
        sh(["gzip", "-c", "empty.txt"], cwd=trees["plain"], stdout=dst)
    return path


CASES = [
    python_zip("zip-python", [("a/", None), ("a/b.txt", b"b\n"), ("c.txt", b"c\n")]),
    python_zip("zip-python-streamed", [("a/b.txt", b"b\n"), ("c.txt", b"c\n")], stream=True),
    python_zip("zip-python-empty", []),
    python_zip("zip-python-duplicate", [("same.txt", b"one\n"), ("same.txt", b"two\n")]),
    python_zip("zip-python-file-and-folder", [("x", b"file\n"), ("x/y.txt", b"y\n")]),
    python_zip("zip-python-unicode", [("caf\u00e9/na\u00efve.txt", b"u\n"), ("\u65e5\u672c.txt", b"j\n")]),
    python_tar("tar-python-pax-unicode", "pax", [("caf\u00e9/na\u00efve.txt", b"u\n"), ("plain.txt", b"p\n")]),
    python_tar("tar-python-duplicate", "gnu", [("same.txt", b"one\n"), ("same.txt", b"two!\n")]),
    python_tar("tar-python-file-then-folder", "gnu", [("x", b"file\n"), ("x/y.txt", b"y\n")]),
    python_tar("tar-python-dot-names", "gnu", [("./a.txt", b"a\n"), ("b/./c.txt", b"c\n"), ("b/../d.txt", b"d\n")]),
    ("tar-appended-duplicate", tar_appended_duplicate),
    ("tar-absolute-names", tar_absolute),
    ("gzip-of-empty-file", gzip_of_empty),
    iso_case("iso-rock-joliet", ["-R", "-J"]),
    iso_case("iso-plain", []),
    ("ext2-image", ext2_case),
    tar_case("tar-gnu-incremental-G", "plain", ["-G"]),
    ("tar-gnu-incremental-g", incremental_listed),
    tar_case("tar-volume-label", "plain", ["-V", "CORVANE LABEL"]),
    zeros("zeros-2048.tar", 2048),
    zeros("zeros-2048.bin", 2048),
    ("nothing.tar", empty_tar),
    tar_case("tar-gnu", "plain", ["--format=gnu"]),
    tar_case("tar-oldgnu", "plain", ["--format=oldgnu"]),
    tar_case("tar-ustar", "plain", ["--format=ustar"]),
    tar_case("tar-pax", "plain", ["--format=pax"]),
    tar_case("tar-v7", "plain", ["--format=v7"]),
    tar_case("tar-links", "linked", ["--format=gnu"]),
    tar_case("tar-hardlink", "hard", ["--format=gnu"]),
    tar_case("tar-long-gnu", "long", ["--format=gnu"]),
    tar_case("tar-long-pax", "long", ["--format=pax"]),
    tar_case("tar-odd-names", "odd", ["--format=gnu"]),
    tar_case("tar-sparse", "sparse", ["--format=gnu", "-S"]),
    tar_case("tar-sparse-pax", "sparse", ["--format=pax", "-S"]),
    ("tar-holding-tgz", tar_of_tgz),
    compressed_tar("tar-gz", ["-z"], "tar.gz"),
    compressed_tar("tgz-name", ["-z"], "tgz"),
    compressed_tar("tar-xz", ["-J"], "tar.xz"),
    compressed_tar("tar-zst", ["--zstd"], "tar.zst"),
    compressed_tar("tar-bz2", ["-j"], "tar.bz2"),
    compressed_tar("tar-lzma", ["--lzma"], "tar.lzma"),
    compressed_tar("tar-lz", ["--lzip"], "tar.lz"),
    gzip_named("gzip-with-name", [], "hello.txt.gz"),
    gzip_named("gzip-without-name", ["-n"], "hello.txt.gz"),
    gzip_named("gzip-name-differs", [], "other-name.gz"),
    gzip_named("gzip-no-name-odd-file", ["-n"], "data"),
    ("gzip-two-members", multi_gzip),
    single_stream("bzip2-file", ["bzip2", "-c"], "inner.txt.bz2"),
    single_stream("xz-file", ["xz", "-c"], "inner.txt.xz"),
    single_stream("zstd-file", ["zstd", "-q", "-c"], "inner.txt.zst"),
    single_stream("lzma-file", ["lzma", "-c"], "inner.txt.lzma"),
    single_stream("lzip-file", ["lzip", "-c"], "inner.txt.lz"),
    single_stream("lz4-file", ["lz4", "-q", "-c"], "inner.txt.lz4"),
    zip_case("zip-folders", []),
    zip_case("zip-stored", ["-0"]),
    zip_case("zip-no-folder-entries", ["-D"]),
    zip_case("zip-symlinks", ["-y"], tree="linked"),
    zip_case("zip-symlinks-followed", [], tree="linked"),
    zip_case("zip-odd-names", [], tree="odd"),
    zip_case("jar-like", [], suffix="jar"),
    ("zip-streamed", zip_streamed),
    ("zip-stdin", zip_from_stdin),
    seven_case("7z-plain", []),
    seven_case("7z-symlinks", ["-snl"], tree="linked"),
    seven_case("7z-odd-names", [], tree="odd"),
    seven_case("7z-store", ["-mx0"]),
    seven_case("7z-solid-off", ["-ms=off"]),
    seven_case("7z-made-zip", ["-tzip"], suffix="zip"),
    seven_case("7z-made-tar", ["-ttar"], suffix="tar"),
    seven_case("7z-made-tar-links", ["-ttar", "-snl"], tree="linked", suffix="tar"),
    ("ar-members", ar_case),
    ("ar-underscore", ar_underscore),
    cpio_case("cpio-newc", "newc"),
    cpio_case("cpio-crc", "crc"),
    cpio_case("cpio-odc", "odc"),
    cpio_case("cpio-bin", "bin"),
    cpio_case("cpio-ustar", "ustar"),
    cpio_case("cpio-newc-links", "newc", tree="linked"),
    cpio_case("cpio-newc-hardlink", "newc", tree="hard"),
    deb_case("deb-xz", "xz"),
    deb_case("deb-gzip", "gzip"),
    deb_case("deb-none", "none"),
    deb_case("deb-zstd", "zstd"),
]


def compare(binary, env, archive):
    index = tc.run_list(binary, "--index", [archive], env, jobs=1)
    left_index = tc.leftovers_of(env)
    for path in left_index:
        tc.remove_tree(path)
    extract = tc.run_list(binary, "--extract", [archive], env, jobs=1)
    left_extract = tc.leftovers_of(env)
    for path in left_extract:
        tc.remove_tree(path)
    problems = []
    for label, r in (("index", index), ("extract", extract)):
        if r.timed_out:
            problems.append("%s run hung (stopped after the time limit)" % label)
        elif r.crashed:
            problems.append("%s run crashed: status %d" % (label, r.rc))
    if left_index or left_extract:
        problems.append("left behind: %s" % ", ".join(left_index + left_extract))
    details = []
    if index.out != extract.out:
        problems.append("rows")
        details += tc.short_diff(index.out.split(b"\n"), extract.out.split(b"\n"))
    if index.rc != extract.rc:
        problems.append("exit %d vs %d" % (index.rc, extract.rc))
    if index.err != extract.err:
        problems.append("stderr")
        for line in index.err.splitlines()[:3]:
            details.append("  index stderr:   " + tc.printable(line))
        for line in extract.err.splitlines()[:3]:
            details.append("  extract stderr: " + tc.printable(line))
    return problems, details, index, extract


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--only", default="", help="run only the cases whose name holds this")
    args = parser.parse_args()
    binary = tc.find_binary(args.binary)
    try:
        for tool in TOOLS:
            tc.need_tool(tool)
        tc.seven_zip()
    except tc.Skip as skip:
        print("SKIP   : %s: %s (scripts/setup.sh installs them)" % ('index_truth_real_tools', skip))
        return tc.SKIP

    differing = 0
    made = []
    with tc.Sandbox("corvane-truth-") as sandbox:
        trees = make_trees(os.path.join(sandbox.root, "trees"))
        for name, build in CASES:
            if args.only and args.only not in name:
                continue
            try:
                made.append((name, build(trees, sandbox.work)))
            except RuntimeError as e:
                # A tool that exists but cannot make this kind here (an older dpkg-deb
                # without zstd, say): the case is not run, and says so.
                print("not made  %-28s %s" % (name, e))
        # Each case's two runs go one after the other; a few cases at once, each in a
        # TEMP of its own (runs sharing one clean up each other's run folders).
        slots = queue.Queue()
        for i in range(WORKERS):
            slots.put(sandbox.separate_env("w%d" % i))

        def run_case(case):
            env = slots.get()
            try:
                return compare(binary, env, case[1])
            finally:
                slots.put(env)

        with concurrent.futures.ThreadPoolExecutor(max_workers=WORKERS) as pool:
            results = list(pool.map(run_case, made))
        for (name, _), (problems, details, index, extract) in zip(made, results):
            if problems:
                differing += 1
                print("DIFFERS   %-28s %s (index exit %d, %d rows; extract exit %d, %d rows)"
                      % (name, "; ".join(problems), index.rc, index.out.count(b"\n"), extract.rc,
                         extract.out.count(b"\n")))
                for line in details:
                    print(line)
            else:
                print("same      %-28s exit %d, %d rows" % (name, index.rc, index.out.count(b"\n")))
    print("%d cases, %d differ" % (len(made), differing))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
