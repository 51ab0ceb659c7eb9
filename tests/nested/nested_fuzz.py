#!/usr/bin/env python3
"""Seeded differential check of --nested: random nests of archives inside
archives, listed several ways that must give the same bytes.

Each run makes a set of archives (zip, tar, tar.gz, tgz, tar.xz, tar.bz2) whose
members are text files and further archives, nested a few levels, with names
that say the wrong kind now and then (a zip called .tar, text called .zip), odd
names from the index fuzzer, and some members mutated (archive_mutations.py:
flipped bytes, cut ends, broken structure). It lists them with --nested at a
random depth and size limit:

  --index, --extract, --extract --one-at-a-time, --index --jobs 4

and compares the rows byte for byte with the first way, and the problem lines
and exit status with the first way of the same mode (an index read does not
report damage inside the data that extraction meets, such as a CRC error). A run that crashes or times out, or leaves anything in its TEMP and RAM
folders, is a difference too.

usage: nested_fuzz.py [--seed N] [--runs N] [--size N] CORVANE_LIST
Exit 0 when every run agrees, 1 when one does not, 77 when a tool is missing.
"""

import argparse
import os
import random
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "index_truth"))
import archive_mutations as am  # noqa: E402
import truth_common as tc  # noqa: E402
from nested_common import compress, tar_bytes, zip_bytes  # noqa: E402

WAYS = [
    ("--index", 1, ()),
    ("--extract", 1, ()),
    ("--extract", 1, ("--one-at-a-time",)),
    ("--index", 4, ()),
]
KINDS = ["zip", "tar", "tar.gz", "tgz", "tar.xz", "tar.bz2"]
COMPRESSORS = {"tar.gz": ("gzip", ("-c", "-n")), "tgz": ("gzip", ("-c", "-n")), "tar.xz": ("xz", ("-c",)),
               "tar.bz2": ("bzip2", ("-c",))}


def member_name(rng, ext=None):
    if rng.random() < 0.15:
        base = rng.choice(am.ODD_NAMES).decode("utf-8", "surrogateescape")
        base = base.replace("\0", "_").strip("/") or "odd"
    else:
        base = rng.choice(["a", "b", "docs/readme", "lib/x", "deep/er/y", "caf\u00e9", "blank name", "-dash"])
    return base + ("." + ext if ext else ".txt")


def make_archive(rng, kind, level, max_level):
    """The bytes of an archive of KIND with random members, some of them archives."""
    members = []
    for _ in range(rng.randint(0, 4)):
        if level < max_level and rng.random() < 0.5:
            inner_kind = rng.choice(KINDS)
            data = make_archive(rng, inner_kind, level + 1, max_level)
            # Now and then the name says another kind, or the bytes are damaged.
            ext = inner_kind if rng.random() < 0.8 else rng.choice(KINDS + ["jar", "7z"])
            if rng.random() < 0.15:
                mutated = am.mutate(rng, data, "zip" if inner_kind == "zip" else "tar")
                if mutated:
                    data = mutated[0]
            members.append((member_name(rng, ext), data))
        elif rng.random() < 0.1:
            members.append((member_name(rng, rng.choice(["zip", "tgz", "gz"])), b"not an archive\n"))
        else:
            members.append((member_name(rng), rng.randbytes(rng.randint(0, 300))))
    if kind == "zip":
        return zip_bytes(members, rng.choice([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]))
    tar = tar_bytes(members)
    if kind == "tar":
        return tar
    tool, args = COMPRESSORS[kind]
    return compress(tool, tar, args)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--size", type=int, default=20)
    ap.add_argument("binary", nargs="?", default="")
    args = ap.parse_args()
    binary = tc.find_binary(args.binary)
    failures = []
    archives = 0
    with tc.Sandbox("corvane-nested-fuzz.") as sb:
        for run in range(args.runs):
            rng = random.Random(args.seed * 1000 + run)
            folder = os.path.join(sb.work, "run%d" % run)
            os.makedirs(folder)
            paths = []
            try:
                for k in range(args.size):
                    kind = rng.choice(KINDS)
                    data = make_archive(rng, kind, 1, rng.randint(1, 4))
                    if rng.random() < 0.1:
                        mutated = am.mutate(rng, data, "zip" if kind == "zip" else "tar")
                        if mutated:
                            data = mutated[0]
                    path = os.path.join(folder, "t%03d.%s" % (k, kind))
                    with open(path, "wb") as f:
                        f.write(data)
                    paths.append(path)
            except tc.Skip as e:
                print("skip:", e)
                return tc.SKIP
            archives += len(paths)
            depth = rng.randint(1, 4)
            extra = ("--nested=%d" % depth, "--nested-max-size", str(rng.choice([1, 64])))
            results = []
            for mode, jobs, more in WAYS:
                r = tc.run_list(binary, mode, paths, sb.env, jobs=jobs, null_rows=True, extra=extra + tuple(more),
                                timeout=300)
                if r.timed_out or r.crashed:
                    failures.append("run %d %s: timed out or crashed (%s)" % (run, (mode, jobs, more), r.rc))
                left = sb.leftovers()
                if left:
                    failures.append("run %d %s: left %s" % (run, (mode, jobs, more), left[:3]))
                    sb.clear_leftovers()
                results.append((r.out, r.err, r.rc))
            # Rows are the same every way. What is reported is the same within
            # a mode: reading an index does not meet damage inside the data
            # that extraction reports (a CRC), a known difference.
            for way, got in zip(WAYS[1:], results[1:]):
                ref = results[0] if way[0] == WAYS[0][0] else results[1]
                if got[0] != results[0][0] or (got[1], got[2]) != (ref[1], ref[2]):
                    a = [x.decode("utf-8", "surrogateescape") for x in results[0][0].split(b"\0") if x]
                    b = [x.decode("utf-8", "surrogateescape") for x in got[0].split(b"\0") if x]
                    failures.append("run %d (seed %d, %s): %s differs from %s:\n%s%s" % (
                        run, args.seed, " ".join(extra), way, WAYS[0], "\n".join(tc.short_diff(a, b, "first", "this")),
                        "" if got[1] == ref[1] else "\n  stderr differs:\n  %r\n  %r" % (ref[1], got[1])))
            rows = results[0][0].count(b"\0")
            print("run %d: %d archives, %s, %d rows, status %d" % (run, len(paths), " ".join(extra), rows,
                                                                   results[0][2]))
    for f in failures:
        print("FAIL", f)
    print("%d archives in %d runs, %d ways: %s" % (archives, args.runs, len(WAYS),
                                                    "ok" if not failures else "%d differences" % len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
