"""Shared pieces of the index-against-extraction checks.

corvane-list's --index promises the very rows (and outcome) of --extract. The
checks here run both modes on the same archives and compare what they print.
Every run gets a private set of folders (TEMP/TMPDIR, the RAM scratch folder,
the cache folder for the staged archiver) so that anything a run leaves behind
can be seen and nothing is left on the machine afterwards.
"""

import os
import shutil
import signal
import stat
import subprocess
import tempfile
import time

SKIP = 77


class Skip(Exception):
    """A tool the check needs is missing: the check reports a skip."""


def find_binary(argv_value):
    """The corvane-list to test: the argument, else $CORVANE_LIST."""
    path = argv_value or os.environ.get("CORVANE_LIST", "")
    if not path:
        raise SystemExit("usage: give the corvane-list binary as an argument or in CORVANE_LIST")
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise SystemExit("not an executable: %s" % path)
    return os.path.abspath(path)


def need_tool(*names):
    """The first of NAMES found on PATH (or an absolute path that exists), else Skip."""
    for name in names:
        if os.path.isabs(name):
            if os.access(name, os.X_OK):
                return name
        else:
            found = shutil.which(name)
            if found:
                return found
    raise Skip("missing tool: " + " or ".join(names))


def seven_zip():
    """The 7-Zip that makes 7z archives here (Debian's p7zip, or 7z on PATH)."""
    return need_tool("/usr/lib/p7zip/7z", "7z", "7za")


class Sandbox:
    """Private folders for the archives made and for the runs of corvane-list.

    work/     the archives
    temp/     TEMP and TMPDIR of the runs (the run folder goes here)
    cache/    XDG_CACHE_HOME (the staged archiver may go here)
    a folder of its own on /dev/shm, mode 0700, as XDG_RUNTIME_DIR (the RAM
    scratch folder and the staged archiver go there)
    """

    def __init__(self, prefix):
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.work = os.path.join(self.root, "work")
        self.temp = os.path.join(self.root, "temp")
        self.cache = os.path.join(self.root, "cache")
        for d in (self.work, self.temp, self.cache):
            os.mkdir(d, 0o700)
        self.runtime = None
        if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
            self.runtime = tempfile.mkdtemp(prefix=prefix, dir="/dev/shm")
            os.chmod(self.runtime, 0o700)
        env = dict(os.environ)
        env["TEMP"] = self.temp
        env["TMPDIR"] = self.temp
        env["XDG_CACHE_HOME"] = self.cache
        if self.runtime:
            env["XDG_RUNTIME_DIR"] = self.runtime
        else:
            env.pop("XDG_RUNTIME_DIR", None)
        env["QT_QPA_PLATFORM"] = "offscreen"
        env["LC_ALL"] = "C.UTF-8"
        env.pop("TZ", None)
        self.env = env

        self.extra_folders = []

    def separate_env(self, name):
        """An environment like env with TEMP/TMPDIR and the RAM folder of its own, for a run
        that goes on beside another: runs sharing a TEMP clean up each other's stale run
        folders, and this keeps that apart from what a check compares."""
        temp = os.path.join(self.root, "temp-" + name)
        os.mkdir(temp, 0o700)
        env = dict(self.env)
        env["TEMP"] = temp
        env["TMPDIR"] = temp
        self.extra_folders.append(temp)
        if self.runtime:
            runtime = os.path.join(self.runtime, "runtime-" + name)
            os.mkdir(runtime, 0o700)
            env["XDG_RUNTIME_DIR"] = runtime
            self.extra_folders.append(runtime)
        return env

    def leftovers(self):
        """What a finished run left in the folders it was given."""
        left = []
        own = set(self.extra_folders)
        for d in [self.temp, self.runtime] + self.extra_folders:
            if d and os.path.isdir(d):
                for name in sorted(os.listdir(d)):
                    if os.path.join(d, name) not in own:
                        left.append(os.path.join(d, name))
        return left

    def clear_leftovers(self):
        for path in self.leftovers():
            remove_tree(path)

    def close(self):
        remove_tree(self.root)
        if self.runtime:
            remove_tree(self.runtime)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def leftovers_of(env):
    """What runs with ENV (from Sandbox.separate_env) left in its TEMP and RAM folder."""
    left = []
    for d in (env.get("TEMP"), env.get("XDG_RUNTIME_DIR")):
        if d and os.path.isdir(d):
            left += [os.path.join(d, name) for name in sorted(os.listdir(d))]
    return left


def remove_tree(path):
    """Removes PATH whatever its permissions (extracted trees may be read-only)."""
    if not os.path.lexists(path):
        return
    if os.path.islink(path) or not os.path.isdir(path):
        os.unlink(path)
        return
    for top, dirs, _files in os.walk(path):
        for d in dirs:
            p = os.path.join(top, d)
            if not os.path.islink(p):
                try:
                    os.chmod(p, stat.S_IRWXU)
                except OSError:
                    pass
    try:
        os.chmod(path, stat.S_IRWXU)
    except OSError:
        pass
    shutil.rmtree(path, ignore_errors=True)


class RunResult:
    def __init__(self, rc, out, err, seconds, timed_out):
        self.rc = rc  # negative: killed by that signal
        self.out = out
        self.err = err
        self.seconds = seconds
        self.timed_out = timed_out

    @property
    def crashed(self):
        return not self.timed_out and (self.rc < 0 or self.rc >= 128)


def run_list(binary, mode, paths, env, jobs=1, timeout=120, null_rows=False, extra=()):
    """Runs corvane-list MODE (--index or --extract) over PATHS, with EXTRA options."""
    cmd = [binary, mode, "--jobs", str(jobs)] + list(extra)
    if null_rows:
        cmd.append("-0")
    cmd.append("--")
    cmd.extend(paths)
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env, start_new_session=True)
    try:
        out, err = proc.communicate(timeout=timeout)
        timed_out = False
    except subprocess.TimeoutExpired:
        # The run and whatever archiver it started share the session made above.
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            out, err = proc.communicate(timeout=10)
        except (subprocess.TimeoutExpired, ProcessLookupError):
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            out, err = proc.communicate()
        timed_out = True
    return RunResult(proc.returncode, out, err, time.monotonic() - start, timed_out)


def short_diff(a_lines, b_lines, a_name="index", b_name="extract", limit=6):
    """At most LIMIT lines saying which rows only one side has."""
    only_a = [x for x in a_lines if x not in set(b_lines)]
    only_b = [x for x in b_lines if x not in set(a_lines)]
    out = []
    for x in only_a[:limit]:
        out.append("  only %s: %s" % (a_name, printable(x)))
    for x in only_b[:limit]:
        out.append("  only %s: %s" % (b_name, printable(x)))
    more = len(only_a) + len(only_b) - len(out)
    if not only_a and not only_b and a_lines != b_lines:
        out.append("  same rows, other order or count (%d vs %d)" % (len(a_lines), len(b_lines)))
    if more > 0:
        out.append("  ... %d more" % more)
    return out


def printable(data):
    if isinstance(data, bytes):
        data = data.decode("utf-8", "backslashreplace")
    return data.encode("unicode_escape").decode("ascii")
