#!/usr/bin/env python3
"""Seeded differential check: batched extraction against one archiver per archive.

corvane-list --extract has one archiver extract a batch of small archives; with
--one-at-a-time it starts an archiver for each. With --index, the archives no
index reader takes are extracted the same two ways. Both must give the same bytes:
rows, problem lines on standard error, exit status. This lists one mixed corpus
both ways, then seeded runs of mutated archives (archive_mutations.py over the
index fuzzer's seeds) mixed with awkward cases, each run in a shuffled order:

  archives whose batch folders would collide (the same name in two folders, the
  same stem with two extensions), names the archiver's list file or wildcards
  could misread (*, ?, @, !, a leading -, a newline, a space at the end), names
  without an extension (the archiver adds "~" to its folder) and one that
  takes such a folder's name, single-stream files (their inner name comes from the archive's),
  a damaged, an encrypted, an empty archive, a non-archive, one over the size
  limit of a batch, a bomb that outgrows the RAM folder, and the same archive
  twice.

Batched runs are made with --jobs 1, 2 and 4 (--index: 1 and 4); the reference
is --one-at-a-time --jobs 1 in the same mode. Leftovers in the runs' TEMP and RAM folders count as a difference.

usage: batch_fuzz.py [--seed N] [--runs N] [--size N] [CORVANE_LIST]
Exit 0 when every run agrees, 1 when one does not, 77 when a tool is missing.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "index_truth"))
import archive_mutations as am  # noqa: E402
import index_fuzz  # noqa: E402
import real_tool_archives as rt  # noqa: E402
import truth_common as tc  # noqa: E402

TIMEOUT = 300


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def fixed_cases(seeds, folder, big_bytes, bomb_mib):
    """The awkward archives every run draws from: (path) list."""
    by_name = {name: data for name, _, _, data in seeds}
    z = by_name["zip-folders"]
    s7 = by_name["7z"]
    paths = [
        write(os.path.join(folder, "same", "x.zip"), z),
        write(os.path.join(folder, "other", "x.zip"), by_name["zip-links"]),
        write(os.path.join(folder, "same", "x.7z"), s7),
        write(os.path.join(folder, "names", "a*b.zip"), z),
        write(os.path.join(folder, "names", "q?.zip"), z),
        write(os.path.join(folder, "names", "@list.zip"), z),
        write(os.path.join(folder, "names", "!bang.zip"), z),
        write(os.path.join(folder, "names", "-dash.zip"), z),
        write(os.path.join(folder, "names", "new\nline.zip"), z),
        write(os.path.join(folder, "names", "space .zip"), z),
        write(os.path.join(folder, "names", "noext"), z),
        write(os.path.join(folder, "names", "noext~.zip"), by_name["zip-links"]),
        write(os.path.join(folder, "names", ".hidden"), s7),
        write(os.path.join(folder, "names", "plain"), b"no archive, no extension\n"),
        write(os.path.join(folder, "single", "stream"), by_name["gz-named"]),
        write(os.path.join(folder, "single", "xzstream"), by_name["xz"]),
        write(os.path.join(folder, "names", "caf\u00e9.zip"), z),
        write(os.path.join(folder, "single", "inner.txt.gz"), by_name["gz-named"]),
        write(os.path.join(folder, "single", "inner.txt.xz"), by_name["xz"]),
        write(os.path.join(folder, "single", "inner.txt.bz2"), by_name["bz2"]),
        write(os.path.join(folder, "single", "inner.txt.zst"), by_name["zst"]),
        write(os.path.join(folder, "damaged", "cut.zip"), z[: len(z) // 2]),
        write(os.path.join(folder, "damaged", "flip.7z"), s7[:40] + bytes([s7[40] ^ 0xFF]) + s7[41:]),
        write(os.path.join(folder, "plain", "readme.txt"), b"not an archive\n"),
        write(os.path.join(folder, "plain", "empty.zip"), b"PK\x05\x06" + b"\0" * 18),
        write(os.path.join(folder, "plain", "s.deb"), by_name["deb"]),
        write(os.path.join(folder, "plain", "s.tar"), by_name["tar-gnu"]),
    ]
    encrypted = os.path.join(folder, "secret", "locked.zip")
    os.makedirs(os.path.dirname(encrypted))
    src = os.path.join(folder, "secret", "in")
    os.makedirs(src)
    write(os.path.join(src, "a.txt"), b"secret words\n")
    rt.sh(["zip", "-q", "-P", "pw", "../locked.zip", "a.txt"], cwd=src)
    shutil.rmtree(src)
    paths.append(encrypted)
    # Over the size limit of a batch: it goes alone.
    big_src = os.path.join(folder, "big", "in")
    os.makedirs(big_src)
    with open(os.path.join(big_src, "noise.bin"), "wb") as f:
        f.write(random.Random(5).randbytes(big_bytes))
    rt.sh(["zip", "-q", "-0", "../big.zip", "noise.bin"], cwd=big_src)
    shutil.rmtree(big_src)
    paths.append(os.path.join(folder, "big", "big.zip"))
    # A bomb for the RAM folder: some hundred KiB that expand past the most
    # a small archive may take there alone, so its extraction is stopped and
    # made again on disk; a batch may take its members' shares together, so
    # there it may fit. The rows must be the same either way. (A bomb that
    # stops a batch is in the disk bomb test.)
    bomb = os.path.join(folder, "bomb", "zeros.zip")
    os.makedirs(os.path.dirname(bomb))
    with zipfile.ZipFile(bomb, "w", compression=zipfile.ZIP_DEFLATED) as z:
        with z.open("zeros.bin", "w") as f:
            block = bytes(1 << 20)
            for _ in range(bomb_mib):
                f.write(block)
    paths.append(bomb)
    return paths


def compare(binary, sandbox, paths, label, problems):
    for mode, jobs in (("--extract", (1, 2, 4)), ("--index", (1, 4))):
        compare_in(binary, sandbox, paths, "%s %s" % (label, mode), problems, mode, jobs)


def compare_in(binary, sandbox, paths, label, problems, mode, job_counts):
    reference = tc.run_list(binary, mode, paths, sandbox.env, jobs=1, timeout=TIMEOUT, null_rows=True,
                            extra=["--one-at-a-time"])
    left = sandbox.leftovers()
    if left:
        problems.append("%s: --one-at-a-time left %s" % (label, left[:3]))
        sandbox.clear_leftovers()
    if reference.timed_out or reference.crashed:
        problems.append("%s: the one-at-a-time run %s" % (label, "hung" if reference.timed_out else "crashed"))
        return
    for jobs in job_counts:
        batched = tc.run_list(binary, mode, paths, sandbox.env, jobs=jobs, timeout=TIMEOUT, null_rows=True)
        left = sandbox.leftovers()
        if left:
            problems.append("%s, --jobs %d: batched run left %s" % (label, jobs, left[:3]))
            sandbox.clear_leftovers()
        what = []
        if batched.timed_out or batched.crashed:
            what.append("hung" if batched.timed_out else "crashed (status %d)" % batched.rc)
        if batched.rc != reference.rc:
            what.append("exit %d, alone %d" % (batched.rc, reference.rc))
        if batched.out != reference.out:
            what.append("rows differ:\n" + "\n".join(tc.short_diff(reference.out.split(b"\0"),
                                                                   batched.out.split(b"\0"), "alone", "batched")))
        if batched.err != reference.err:
            what.append("standard error differs:\n" + "\n".join(tc.short_diff(
                reference.err.splitlines(), batched.err.splitlines(), "alone", "batched")))
        if what:
            problems.append("%s, --jobs %d: %s" % (label, jobs, "; ".join(what)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--runs", type=int, default=3, help="seeded runs after the fixed corpus (default 3)")
    parser.add_argument("--size", type=int, default=60, help="mutated archives in each seeded run (default 60)")
    parser.add_argument("--big", type=int, default=33 << 20, help="bytes of the archive over the batch limit")
    parser.add_argument("--bomb", type=int, default=96,
                        help="MiB the bomb expands to (past the 64 MiB a small archive may take in RAM)")
    args = parser.parse_args()
    binary = tc.find_binary(args.binary)
    try:
        for tool in ("tar", "gzip", "zip", "ar", "cpio", "find", "touch", "xz", "bzip2", "zstd", "dpkg-deb"):
            tc.need_tool(tool)
        tc.seven_zip()
    except tc.Skip as skip:
        print("SKIP   : batch_truth: %s (scripts/setup.sh installs them)" % skip)
        return tc.SKIP

    started = time.monotonic()
    rng = random.Random(args.seed)
    problems = []
    with tc.Sandbox("corvane-batch-") as sandbox:
        trees = rt.make_trees(os.path.join(sandbox.root, "trees"))
        seeds = index_fuzz.build_seeds(trees, sandbox.work)
        fixed = fixed_cases(seeds, os.path.join(sandbox.work, "fixed"), args.big, args.bomb)
        seed_paths = [write(os.path.join(sandbox.work, "seeds", "seed-%s.%s" % (name, suffix)), data)
                      for name, _, suffix, data in seeds]
        # The fixed corpus in the list's order, then twice over in a shuffled order (the same
        # archive twice in one batch).
        corpus = fixed + seed_paths
        compare(binary, sandbox, corpus, "fixed corpus", problems)
        shuffled = corpus + corpus
        rng.shuffle(shuffled)
        compare(binary, sandbox, shuffled, "fixed corpus twice, shuffled", problems)
        total = 2 * len(corpus) + len(corpus)
        for run in range(args.runs):
            folder = os.path.join(sandbox.work, "run%d" % run)
            paths = []
            for k in range(args.size):
                name, family, suffix, data = seeds[rng.randrange(len(seeds))]
                mutated, _ = am.mutate(rng, data, family)
                paths.append(write(os.path.join(folder, "v%03d-%s.%s" % (k, name, suffix)), mutated))
            paths += rng.sample(fixed, k=min(8, len(fixed)))
            rng.shuffle(paths)
            compare(binary, sandbox, paths, "seed %d run %d" % (args.seed, run), problems)
            total += len(paths)
            shutil.rmtree(folder)
    for problem in problems:
        print("DIFFERS: " + problem)
    print("batch_truth: %d archive listings compared in %.0f s, %d difference(s)"
          % (total, time.monotonic() - started, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
