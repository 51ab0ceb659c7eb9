#!/usr/bin/env python3
"""Seeded differential fuzzer: corvane-list --index against --extract.

It makes small valid archives with ordinary tools (zip with folders, links and
data descriptors, zip64; 7z; tar ustar/gnu/pax; tar.gz; ar, a .deb; cpio
newc/odc; gzip with a stored name; xz, bzip2, zstd), derives variants from them with byte-level and structure-aware
mutations (archive_mutations.py), and lists the variants in batches with both
modes. Rows are split per archive by their archive prefix and standard-error
lines by the archive they name; an archive whose rows or problem lines differ
is listed again alone in both modes, which confirms the difference and gives
its own exit statuses.

Counted and reported: differences in rows or per-archive outcome (exit status,
problem lines), crashes (a status of 128 or more, or a signal), hangs (a run
past its time limit), leftovers (anything left in the TEMP/TMPDIR and RAM
folders the runs were given). Accepted and counted apart: damage in packed data
(a 7z's or zip's compressed bytes, a gzip, bzip2, zstd or xz stream) or an
encrypted entry, where extraction names a data or CRC error (or a wrong
password) and lists no row the index does not, and the index lists what the
archive's directory names; with --strict only a 7z's.

usage: index_fuzz.py --seed N --count N [--keep DIR] [--jobs J] [--strict] [CORVANE_LIST]
Exit 0 when nothing was found, 1 when anything was, 77 when a tool is missing.
"""

import argparse
import collections
import concurrent.futures
import hashlib
import os
import queue
import random
import re
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import archive_mutations as am  # noqa: E402
import real_tool_archives as rt  # noqa: E402
import truth_common as tc  # noqa: E402

BATCH_TIMEOUT = 120
ALONE_TIMEOUT = 60
# 7-Zip's words for damage it meets in packed data, which only decompression can see (a
# flipped byte in a 7z's or zip's compressed data, a gzip, bzip2 or zstd stream damaged or
# cut short inside, junk after a gzip stream). The index lists what the archive's directory
# names; extraction marks the archive listed partly and may drop the damaged files. That is
# the one accepted difference (docs/decisions.md); it is counted apart.
# An encrypted entry is the other case the README names: the index lists it, extraction
# (with an empty password) marks the archive listed partly with "Wrong password".
CONTENT_ERROR = re.compile(rb"data error|crc failed|unexpected end of data|some data after the end of the payload"
                           rb"|wrong password", re.IGNORECASE)
# The families whose packed data can be damaged that way.
PACKED_FAMILIES = {"7z", "zip", "gz", "tgz", "bz2", "zst", "xz", "ar"}


# ---------------------------------------------------------------- seeds

def build_seeds(trees, out):
    """(name, family, suffix, bytes) of each valid seed archive."""
    specs = [
        ("zip-folders", "zip", rt.zip_case("s", [])),
        ("zip-links", "zip", rt.zip_case("s", ["-y"], tree="linked")),
        ("zip-descriptor", "zip", ("s", rt.zip_streamed)),
        ("7z", "7z", rt.seven_case("s", [])),
        ("7z-links", "7z", rt.seven_case("s", ["-snl"], tree="linked")),
        ("tar-ustar", "tar", rt.tar_case("s", "plain", ["--format=ustar"])),
        ("tar-gnu", "tar", rt.tar_case("s", "linked", ["--format=gnu"])),
        ("tar-pax", "tar", rt.tar_case("s", "plain", ["--format=pax"])),
        ("tar-gz", "tgz", rt.compressed_tar("s", ["-z"], "tar.gz")),
        ("ar", "ar", ("s", rt.ar_case)),
        ("cpio-newc", "cpio", rt.cpio_case("s", "newc")),
        ("cpio-odc", "cpio", rt.cpio_case("s", "odc")),
        ("gz-named", "gz", rt.gzip_named("s", [], "hello.txt.gz")),
        ("tar-ustar-long", "tar", rt.tar_case("s", "long", ["--format=ustar"])),
        ("zip64", "zip", rt.zip_case("s", ["-fz"])),
        ("ar-long-names", "ar", ("s", ar_long_names)),
        ("deb", "ar", rt.deb_case("s", "xz")),
        ("xz", "xz", rt.single_stream("s", ["xz", "-c"], "inner.txt.xz")),
        ("bz2", "bz2", rt.single_stream("s", ["bzip2", "-c"], "inner.txt.bz2")),
        ("zst", "zst", rt.single_stream("s", ["zstd", "-q", "-c"], "inner.txt.zst")),
    ]
    seeds = []
    for name, family, (_, build) in specs:
        folder = os.path.join(out, name)
        os.mkdir(folder)
        path = build(trees, folder)
        base = os.path.basename(path)
        suffix = base[base.index(".") + 1:] if "." in base else "bin"
        with open(path, "rb") as f:
            seeds.append((name, family, suffix, f.read()))
        tc.remove_tree(folder)
    return seeds


def ar_long_names(trees, out):
    """An ar archive with GNU long member names (the "//" table)."""
    folder = os.path.join(out, "members")
    os.mkdir(folder)
    for name in ("a-member-name-longer-than-sixteen.o", "short.o", "another-quite-long-member.o"):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(name.encode() + b"\n")
    path = os.path.join(out, "s.a")
    rt.sh(["ar", "rc", path, "a-member-name-longer-than-sixteen.o", "short.o", "another-quite-long-member.o"],
          cwd=folder)
    return path


# ---------------------------------------------------------------- splitting a batch

def split_rows(out, paths):
    """Rows (NUL-ended) of each archive, by the longest archive path that begins the row."""
    by = {p: [] for p in paths}
    stray = []
    keys = sorted(paths, key=len, reverse=True)
    for row in out.split(b"\0")[:-1] if out else []:
        for p in keys:
            if row.startswith(p.encode() + b"/"):
                by[p].append(row)
                break
        else:
            stray.append(row)
    return by, stray


def split_errors(err, paths):
    """Problem lines of each archive, by the longest archive path the line names."""
    by = {p: [] for p in paths}
    stray = []
    keys = sorted(paths, key=len, reverse=True)
    for line in err.splitlines():
        for p in keys:
            if p.encode() in line:
                by[p].append(line)
                break
        else:
            stray.append(line)
    return by, stray


# ---------------------------------------------------------------- the fuzzer

class Finding:
    def __init__(self, variant, kind, index, extract, note=""):
        self.variant = variant
        self.kind = kind  # rows / exit / reason / crash / hang / batch-only / accepted
        self.index = index
        self.extract = extract
        self.note = note


class Variant:
    def __init__(self, number, seed_name, family, path, steps):
        self.number = number
        self.seed_name = seed_name
        self.family = family
        self.path = path
        self.steps = steps

    def cause_key(self):
        """What kind of change this was, without positions and names: findings with the
        same key most likely share a cause."""
        kinds = []
        for s in self.steps:
            s = re.sub(r"\bat [\d.,]+", "", s)
            s = re.sub(r"b'(?:[^'\\]|\\.)*'|b\"(?:[^\"\\]|\\.)*\"", "NAME", s)
            s = re.sub(r"'(?:[^'\\]|\\.){2,}'", "NAME", s)
            s = re.sub(r"\d+", "#", s)
            s = re.sub(r"NAME -> NAME|of NAME -> NAME", "", s)
            kinds.append(" ".join(s.split())[:60])
        return "%s: %s" % (self.seed_name, " + ".join(sorted(set(kinds))) or "unchanged")


class Fuzzer:
    def __init__(self, binary, sandbox, jobs, keep, strict):
        self.strict = strict
        self.binary = binary
        self.sandbox = sandbox
        self.jobs = jobs
        self.keep = keep
        self.findings = []
        self.leftovers = []
        self.workers = max(1, 2 * jobs)

    def run(self, mode, paths, timeout, env=None):
        return tc.run_list(self.binary, mode, paths, env or self.sandbox.env,
                           jobs=self.jobs if len(paths) > 1 else 1, timeout=timeout, null_rows=True)

    def confirm_slots(self, count):
        """Environments for single-archive runs that go on at once, each with its own TEMP."""
        if not hasattr(self, "_slots"):
            self._slots = queue.Queue()
            for i in range(count):
                self._slots.put(self.sandbox.separate_env("w%d" % i))
        return self._slots

    def check_leftovers(self, what):
        left = self.sandbox.leftovers()
        if left:
            self.leftovers.append((what, left))
            self.sandbox.clear_leftovers()

    def process_batch(self, variants):
        paths = [v.path for v in variants]
        index = self.run("--index", paths, BATCH_TIMEOUT)
        self.check_leftovers("--index over %d archives from %s" % (len(paths), os.path.basename(paths[0])))
        extract = self.run("--extract", paths, BATCH_TIMEOUT)
        self.check_leftovers("--extract over %d archives from %s" % (len(paths), os.path.basename(paths[0])))
        broken = any(r.timed_out or r.crashed for r in (index, extract))
        if broken and len(variants) > 1:
            half = len(variants) // 2
            self.process_batch(variants[:half])
            self.process_batch(variants[half:])
            return
        if broken:
            self.confirm(variants[0])
            return
        rows_i, stray_i = split_rows(index.out, paths)
        rows_e, stray_e = split_rows(extract.out, paths)
        err_i, unnamed_i = split_errors(index.err, paths)
        err_e, unnamed_e = split_errors(extract.err, paths)
        suspects = [v for v in variants if rows_i[v.path] != rows_e[v.path] or err_i[v.path] != err_e[v.path]]
        if stray_i or stray_e or unnamed_i != unnamed_e or (index.rc != extract.rc and not suspects):
            # Something the split cannot put on one archive: every archive with a problem
            # line in either mode is looked at alone.
            suspects = [v for v in variants if err_i[v.path] or err_e[v.path] or v in suspects]
            if not suspects:
                self.findings.append(Finding(variants[0], "batch-only", index, extract,
                                             "batch exit %d vs %d, stray rows %d/%d, unnamed lines %r/%r"
                                             % (index.rc, extract.rc, len(stray_i), len(stray_e),
                                                unnamed_i[:2], unnamed_e[:2])))
        with concurrent.futures.ThreadPoolExecutor(max_workers=self.workers) as pool:
            for _ in pool.map(self.confirm, suspects):
                pass
        self.check_leftovers("runs of single archives")

    def confirm(self, variant):
        slots = self.confirm_slots(self.workers)
        env = slots.get()
        try:
            index = self.run("--index", [variant.path], ALONE_TIMEOUT, env)
            extract = self.run("--extract", [variant.path], ALONE_TIMEOUT, env)
        finally:
            slots.put(env)
        if index.timed_out or extract.timed_out:
            kind = "hang"
        elif index.crashed or extract.crashed:
            kind = "crash"
        elif index.out != extract.out:
            kind = "rows"
        elif index.rc != extract.rc:
            kind = "exit"
        elif index.err != extract.err:
            kind = "reason"
        else:
            kind = "batch-only"
        if kind in ("rows", "exit", "reason") and self.is_packed_data_damage(variant, index, extract):
            kind = "accepted"
        self.findings.append(Finding(variant, kind, index, extract))

    def is_packed_data_damage(self, variant, index, extract):
        """The accepted difference: extraction names damage in packed data, lists no row the
        index does not, and the index reported nothing (it never decompresses)."""
        if variant.family not in PACKED_FAMILIES or not CONTENT_ERROR.search(extract.err):
            return False
        if self.strict and variant.family != "7z":
            return False
        rows_i = set(index.out.split(b"\0"))
        rows_e = set(extract.out.split(b"\0"))
        return rows_e <= rows_i and not index.err and index.rc == 0

    def report(self, finding):
        v = finding.variant
        i, e = finding.index, finding.extract
        head = "%-10s %s [%s] index exit %s %d rows, extract exit %s %d rows" % (
            finding.kind, os.path.basename(v.path), "; ".join(v.steps) or "unchanged",
            "hung" if i.timed_out else i.rc, i.out.count(b"\0"),
            "hung" if e.timed_out else e.rc, e.out.count(b"\0"))
        lines = [head]
        if finding.note:
            lines.append("  " + finding.note)
        lines += tc.short_diff(i.out.split(b"\0")[:-1], e.out.split(b"\0")[:-1], limit=3)
        for line in i.err.splitlines()[:2]:
            lines.append("  index stderr:   " + tc.printable(line))
        for line in e.err.splitlines()[:2]:
            lines.append("  extract stderr: " + tc.printable(line))
        return lines

    def keep_variant(self, finding):
        if not self.keep:
            return
        os.makedirs(self.keep, exist_ok=True)
        name = os.path.basename(finding.variant.path)
        shutil.copyfile(finding.variant.path, os.path.join(self.keep, name))
        with open(os.path.join(self.keep, name + ".txt"), "w", encoding="utf-8") as f:
            f.write("seed: %s\nmutations:\n" % finding.variant.seed_name)
            for s in finding.variant.steps:
                f.write("  %s\n" % s)
            f.write("kind: %s\n" % finding.kind)
            for line in self.report(finding):
                f.write(line + "\n")
            for label, r in (("index", finding.index), ("extract", finding.extract)):
                f.write("\n--- %s exit %s\n" % (label, "hung" if r.timed_out else r.rc))
                f.write(r.out.replace(b"\0", b"\n").decode("utf-8", "backslashreplace"))
                f.write("--- %s stderr\n" % label)
                f.write(r.err.decode("utf-8", "backslashreplace"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("binary", nargs="?")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--keep", help="folder for every variant that differs, with a note of why")
    parser.add_argument("--jobs", type=int, default=2, help="--jobs of the batch runs (default 2)")
    parser.add_argument("--batch", type=int, default=150, help="archives per batch run (default 150)")
    parser.add_argument("--show", type=int, default=40, help="findings printed in full (default 40)")
    parser.add_argument("--strict", action="store_true",
                        help="accept damaged packed data only in a 7z (a zip's or a single stream's counts as a difference)")
    parser.add_argument("--progress", action="store_true", help="a line on standard error after each batch")
    args = parser.parse_args()
    binary = tc.find_binary(args.binary)
    try:
        for tool in ("tar", "gzip", "zip", "ar", "cpio", "find", "touch", "xz", "bzip2", "zstd", "dpkg-deb"):
            tc.need_tool(tool)
        tc.seven_zip()
    except tc.Skip as skip:
        print("SKIP   : %s: %s (scripts/setup.sh installs them)" % ('index_truth_fuzz', skip))
        return tc.SKIP

    started = time.monotonic()
    rng = random.Random(args.seed)
    keep = os.path.abspath(args.keep) if args.keep else None
    with tc.Sandbox("corvane-fuzz-") as sandbox:
        trees = rt.make_trees(os.path.join(sandbox.root, "trees"))
        seeds = build_seeds(trees, sandbox.work)
        fuzzer = Fuzzer(binary, sandbox, args.jobs, keep, args.strict)
        seen = set()
        variants = []
        # The seeds themselves come first: a finding there needs no mutation to explain.
        for name, family, suffix, data in seeds:
            path = os.path.join(sandbox.work, "seed-%s.%s" % (name, suffix))
            with open(path, "wb") as f:
                f.write(data)
            seen.add(hashlib.sha1(data + suffix.encode()).digest())
            variants.append(Variant(-1, name, family, path, []))
        number = 0
        attempts = 0
        while number < args.count and attempts < args.count * 20:
            attempts += 1
            name, family, suffix, data = seeds[rng.randrange(len(seeds))]
            mutated, steps = am.mutate(rng, data, family)
            digest = hashlib.sha1(mutated + suffix.encode()).digest()
            if digest in seen:
                continue
            seen.add(digest)
            path = os.path.join(sandbox.work, "v%06d-%s.%s" % (number, name, suffix))
            with open(path, "wb") as f:
                f.write(mutated)
            variants.append(Variant(number, name, family, path, steps))
            number += 1

        for start in range(0, len(variants), args.batch):
            batch = variants[start:start + args.batch]
            fuzzer.process_batch(batch)
            if args.progress:
                sys.stderr.write("%d/%d archives, %d findings, %.0f s\n"
                                 % (start + len(batch), len(variants), len(fuzzer.findings),
                                    time.monotonic() - started))
            kept = set(id(f.variant) for f in fuzzer.findings)
            for v in batch:
                if id(v) not in kept:
                    os.unlink(v.path)

        counts = collections.Counter(f.kind for f in fuzzer.findings)
        causes = collections.Counter()
        shown = 0
        for f in fuzzer.findings:
            fuzzer.keep_variant(f)
            if f.kind == "accepted":
                continue
            causes["%s | %s" % (f.kind, f.variant.cause_key())] += 1
            if shown < args.show:
                for line in fuzzer.report(f):
                    print(line)
                shown += 1
        if shown < sum(1 for f in fuzzer.findings if f.kind != "accepted"):
            print("... (%d more findings not printed)" % (sum(1 for f in fuzzer.findings if f.kind != "accepted")
                                                          - shown))
        for what, left in fuzzer.leftovers:
            print("leftover after %s: %s" % (what, ", ".join(left)))
        if causes:
            print("findings by kind, seed and mutation:")
            for cause, n in causes.most_common():
                print("  %5d  %s" % (n, cause))
        differences = sum(counts[k] for k in ("rows", "exit", "reason", "batch-only"))
        accepted = collections.Counter(f.variant.family for f in fuzzer.findings if f.kind == "accepted")
        print("by kind: rows %d, exit %d, reason %d, batch-only %d; accepted (damaged packed data, "
              "7-Zip names a data or CRC error or a wrong password): %d%s"
              % (counts["rows"], counts["exit"], counts["reason"], counts["batch-only"], counts["accepted"],
                 " (%s)" % ", ".join("%s %d" % kv for kv in sorted(accepted.items())) if accepted else ""))
        print("seed %d, %.1f s" % (args.seed, time.monotonic() - started))
        print("%d variants, %d differences, %d crashes, %d hangs, %d leftovers"
              % (len(variants), differences, counts["crash"], counts["hang"], len(fuzzer.leftovers)))
    bad = differences or counts["crash"] or counts["hang"] or fuzzer.leftovers
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
