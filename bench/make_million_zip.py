#!/usr/bin/env python3
"""Writes a zip of many small stored files, spread over folders, for measuring
how much memory and time reading a big index takes:

    make_million_zip.py OUT.zip [FOLDERS [FILES_PER_FOLDER]]

400 folders of 2,500 files each (a million entries) unless told otherwise.
Each file holds a line of its own; every entry has the same time, so two runs
make the same bytes.
"""
import sys
import zipfile


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    folders = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    files = int(sys.argv[3]) if len(sys.argv) > 3 else 2500
    with zipfile.ZipFile(out, 'w', compression=zipfile.ZIP_STORED, allowZip64=True) as z:
        for d in range(folders):
            for f in range(files):
                info = zipfile.ZipInfo('folder-%04d/file-%05d.txt' % (d, f), date_time=(2024, 5, 1, 12, 0, 0))
                info.external_attr = 0o644 << 16
                z.writestr(info, b'%d %d\n' % (d, f))


if __name__ == '__main__':
    main()
