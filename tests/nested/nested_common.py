"""Archive bytes made in memory for the nested-archive checks (nested_table.py,
nested_fuzz.py): zips and tars from (name, bytes) members, and a compressor
run over bytes."""

import io
import os
import subprocess
import sys
import tarfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "index_truth"))
import truth_common as tc  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def zip_bytes(members, compression=zipfile.ZIP_DEFLATED):
    """A zip of (name, bytes) members; a name given twice is written once, and a
    byte of a name that is not UTF-8 becomes U+FFFD (zipfile writes UTF-8 only)."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as z:
        seen = set()
        for name, data in members:
            name = name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")
            if name not in seen:
                seen.add(name)
                z.writestr(name, data)
    return buf.getvalue()


def tar_bytes(members, symlinks=()):
    """A GNU tar of (name, bytes) members and (name, target) links."""
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w", format=tarfile.GNU_FORMAT) as t:
        for name, data in members:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 1700000000
            t.addfile(info, io.BytesIO(data))
        for name, target in symlinks:
            info = tarfile.TarInfo(name)
            info.type = tarfile.SYMTYPE
            info.linkname = target
            info.mtime = 1700000000
            t.addfile(info)
    return buf.getvalue()


def compress(tool, data, args=("-c",)):
    """DATA through TOOL ARGS (a Skip when the tool is missing)."""
    return subprocess.run([tc.need_tool(tool)] + list(args), input=data, stdout=subprocess.PIPE,
                          check=True).stdout
