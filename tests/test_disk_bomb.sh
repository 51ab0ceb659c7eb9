#!/usr/bin/env bash
# An archive that expands far beyond its file system: a 2 GiB file of zeros
# (about 2 MiB packed), extracted by corvane-list five times on a 20 MiB and
# on a 512 MiB tmpfs as the temporary folder. Each run must report the fill
# once, never let the file system fall below half of the listing's reserve
# (the smaller of 1 GiB and 5 % of its size), and leave it empty. Needs root
# to mount the file systems; without it the test reports a skip (exit 77).
set -euo pipefail
lister="$(dirname "$(readlink -f "${1:?corvane executable}")")/corvane-list"
skip() {
  echo "SKIP   : test_disk_bomb: $*"
  exit 77
}
if [ "$(id -u)" != 0 ]; then
  skip "needs root to mount a tmpfs"
fi
work=$(mktemp -d)
cleanup() {
  for m in "$work"/fs-*; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT

python3 - "$work/bomb.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', compression=zipfile.ZIP_DEFLATED) as z:
    with z.open('zeros.bin', 'w', force_zip64=True) as f:
        block = b'\0' * (1 << 20)
        for _ in range(2048):
            f.write(block)
PY

failures=0
for size in 20M 512M; do
  fs="$work/fs-$size"
  mkdir -p "$fs"
  if ! mount -t tmpfs -o "size=$size" tmpfs "$fs" 2>/dev/null; then
    [ "$failures" = 0 ] || exit 1
    skip "no tmpfs could be mounted"
  fi
  for run in 1 2 3 4 5; do
    # Samples the free space every millisecond while the lister runs and
    # prints the lowest figure and the reserve.
    result=$(python3 - "$lister" "$fs" "$work/bomb.zip" <<'PY'
import os, subprocess, sys, time
lister, fs, bomb = sys.argv[1:4]
st = os.statvfs(fs)
total = st.f_blocks * st.f_frsize
reserve = min(1 << 30, total // 20)
env = dict(os.environ, TEMP=fs)
p = subprocess.Popen([lister, "--extract", bomb], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
lowest = st.f_bavail * st.f_frsize
while p.poll() is None:
    s = os.statvfs(fs)
    lowest = min(lowest, s.f_bavail * s.f_frsize)
    time.sleep(0.001)
err = p.stderr.read().decode('utf-8', 'replace')
reports = err.count('stopped: the temporary folder')
# Every line names the bomb as it was given, then the reason; none tells the
# window's procedure location or step.
misworded = sum(1 for line in err.splitlines()
                if not line.startswith(f"corvane-list: {bomb}: ") or "(in " in line or " step " in line)
left = os.listdir(fs)
print(f"{lowest} {reserve} {reports} {p.returncode} {len(left)} {misworded}")
PY
)
    read -r lowest reserve reports status left misworded <<<"$result"
    verdict=ok
    if [ "$reports" != 1 ] || [ "$status" != 1 ] || [ "$left" != 0 ] || [ "$misworded" != 0 ] ||
      [ "$lowest" -lt $((reserve / 2)) ]; then
      verdict=FAILED
      failures=$((failures + 1))
    fi
    echo "disk bomb on $size, run $run: lowest free $lowest bytes, reserve $reserve, fill reports $reports," \
         "exit status $status, entries left $left, misworded lines $misworded: $verdict"
  done
  umount "$fs"
done

# The bomb among small archives: one archiver extracts them as a batch until
# the bomb fills the RAM share or the file system and stops it; the bomb and
# the archives after it are extracted again on their own. Rows, reports and
# exit status must be those of one archiver per archive, and nothing is left.
mkdir -p "$work/small"
for n in 1 2 3; do
  printf 'file %s\n' "$n" >"$work/small/f$n.txt"
  (cd "$work/small" && zip -q "../small$n.zip" "f$n.txt")
done
fs="$work/fs-batch"
mkdir -p "$fs"
mount -t tmpfs -o size=20M tmpfs "$fs"
for way in batched alone; do
  extra=()
  [ "$way" = alone ] && extra=(--one-at-a-time)
  set +e
  TEMP="$fs" "$lister" --extract "${extra[@]}" "$work/small1.zip" "$work/bomb.zip" "$work/small2.zip" \
    "$work/small3.zip" >"$work/$way.out" 2>"$work/$way.err"
  echo "$?" >"$work/$way.status"
  set -e
  if [ -n "$(ls -A "$fs")" ]; then
    echo "disk bomb in a batch, $way: entries left in the temporary folder: FAILED"
    failures=$((failures + 1))
  fi
done
umount "$fs"
verdict=ok
for part in out err status; do
  if ! cmp -s "$work/batched.$part" "$work/alone.$part"; then
    verdict=FAILED
    echo "--- standard $part, one archiver per archive, then batched:"
    diff "$work/alone.$part" "$work/batched.$part" || true
  fi
done
if [ "$(grep -c . "$work/alone.out")" != 4 ] || [ "$(grep -c 'stopped: the temporary folder' "$work/alone.err")" != 1 ] ||
  [ "$(grep -c "^corvane-list: $work/bomb.zip: Disk full: the archiver was stopped because " "$work/alone.err")" != 1 ] ||
  grep -q ' step [0-9]' "$work/alone.err"; then
  verdict=FAILED
  echo "--- expected the three small archives' rows, the bomb's partial row and one fill report, each line naming"
  echo "--- the bomb first:"
  cat "$work/alone.out" "$work/alone.err"
fi
[ "$verdict" = ok ] || failures=$((failures + 1))
echo "disk bomb in a batch of small archives: the same rows, reports and status batched and alone: $verdict"
echo "disk bomb: $((11 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
