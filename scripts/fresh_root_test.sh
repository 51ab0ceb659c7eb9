#!/usr/bin/env bash
# Runs the README's test command (bash scripts/test.sh, with CI=true) in a fresh minimal Debian 12
# root made for this run, on a clone of this checkout's committed HEAD, so that a package the
# test command needs but scripts/setup.sh never installs makes the run fail here instead of
# passing on a machine that happens to have it.
#
# Usage (as root, from anywhere in the checkout):
#   bash scripts/fresh_root_test.sh               the check; exit status of the test command
#   bash scripts/fresh_root_test.sh --fall-back   as .ci/run: when the root cannot be made, say so
#                                                 in one line and run the test command here
# FRESH_ROOT_COMMAND='...' runs that shell command inside the root instead of the test command
# (from /root/corvane, nothing installed yet); a quick way to check the root itself, e.g.
#   FRESH_ROOT_COMMAND='zstd --version' bash scripts/fresh_root_test.sh
#
# Each run makes its root with mmdebstrap (--variant=minbase, the machine's own apt sources) under
# .ci-root/run.XXXXXX in the checkout, mounts /proc, /sys, /dev, /dev/pts and a private /dev/shm
# in it, and removes the whole folder at the end; nothing is kept from one run to the next but
# the log of the last run, .ci-root/last-test.log. Exit status 2 when the root cannot be made
# (without --fall-back) or the checkout cannot be cloned into it.
set -uo pipefail

fall_back=0
case "${1:-}" in
  --fall-back) fall_back=1 ;;
  "") ;;
  *) echo "usage: bash scripts/fresh_root_test.sh [--fall-back]" >&2; exit 2 ;;
esac

SRC="$(cd "$(dirname "$0")/.." && pwd -P)"
TEST_COMMAND='CI=true bash scripts/test.sh </dev/null'
INNER_COMMAND="${FRESH_ROOT_COMMAND:-$TEST_COMMAND}"
# Longest time the command may run inside the root, so a hang ends with a message and the root
# removed, well before CI's own limit.
INNER_LIMIT="${FRESH_ROOT_TIME_LIMIT:-75m}"
WORK_PARENT="$SRC/.ci-root"
F=""
ROOT=""

# The one line said when the root cannot be made; with --fall-back the test command then runs
# on this machine as it is, so an outage of the package mirror does not block a change.
cannot_make_root() {
  local why="$1"
  cleanup
  trap - EXIT
  exec 9>&-
  if [ "$fall_back" -eq 1 ]; then
    echo "fresh-root: no fresh Debian 12 root could be made ($why); running the test command on this machine instead"
    cd "$SRC" || exit 2
    exec bash -c "$TEST_COMMAND"
  fi
  echo "fresh-root: no fresh Debian 12 root could be made ($why)"
  exit 2
}

# Mount points at or below $1, deepest first (read from /proc/mounts, whose octal escapes are
# decoded so a path with a blank compares right).
mounts_under() {
  local dir="$1" _dev mnt rest
  while read -r _dev mnt rest; do
    mnt="$(printf '%b' "$mnt")"
    case "$mnt" in "$dir" | "$dir"/*) echo "$mnt" ;; esac
  done </proc/mounts | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-
}

# Ends every process whose root is the fresh root (what the command inside left running, e.g. a
# display server of a test), so that nothing holds its mounts.
end_processes_in_root() {
  local p r pids=()
  [ -n "$ROOT" ] || return 0
  for p in /proc/[0-9]*; do
    r="$(readlink "$p/root" 2>/dev/null)" || continue
    [ "$r" = "$ROOT" ] && pids+=("${p#/proc/}")
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  kill -TERM "${pids[@]}" 2>/dev/null
  sleep 2
  kill -KILL "${pids[@]}" 2>/dev/null
  sleep 1
}

unmount_all() {
  local m left
  [ -n "$F" ] || return 0
  for _ in 1 2 3; do
    left=0
    while IFS= read -r m; do
      [ -n "$m" ] || continue
      umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || left=1
    done < <(mounts_under "$F")
    [ "$left" -eq 0 ] && [ -z "$(mounts_under "$F")" ] && return 0
    sleep 1
  done
  return 1
}

# Undoes the mounts and removes the run folder; never removes anything while a mount is left
# below it, and never crosses into another file system while removing.
cleanup() {
  [ -n "$F" ] || return 0
  end_processes_in_root
  if ! unmount_all; then
    echo "fresh-root: still mounted below $F, left in place: $(mounts_under "$F" | tr '\n' ' ')" >&2
    F=""
    return 1
  fi
  rm -rf --one-file-system "$F"
  rmdir "$WORK_PARENT" 2>/dev/null
  F=""
  ROOT=""
}

on_signal() {
  echo "fresh-root: stopped by signal; undoing the mounts and removing the root" >&2
  exit "$1"
}
trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
trap 'on_signal 129' HUP

# Run folders left by a run that was killed outright: removed when no run holds their lock any
# more and nothing is mounted below them.
remove_stale_runs() {
  local d
  for d in "$WORK_PARENT"/run.*; do
    [ -d "$d" ] || continue
    [ -z "$(mounts_under "$d")" ] || { echo "fresh-root: $d has mounts left from an earlier run; leaving it" >&2; continue; }
    [ -e "$d/lock" ] && flock -n "$d/lock" true 2>/dev/null && rm -rf --one-file-system "$d"
  done
}

[ "$(id -u)" -eq 0 ] || cannot_make_root "it needs root"
head_commit="$(git -C "$SRC" rev-parse --verify HEAD 2>/dev/null)" || {
  echo "fresh-root: $SRC is not a git checkout with a commit" >&2
  exit 2
}
if [ -n "$(git -C "$SRC" status --porcelain --untracked-files=no 2>/dev/null)" ]; then
  echo "fresh-root: note: uncommitted changes are not part of this check (it tests $head_commit)"
fi

mkdir -p "$WORK_PARENT" || cannot_make_root "cannot create $WORK_PARENT"
remove_stale_runs
F="$(mktemp -d "$WORK_PARENT/run.XXXXXX")" || cannot_make_root "cannot create a folder in $WORK_PARENT"
ROOT="$F/root"
exec 9>"$F/lock"
flock -n 9 || true
# mmdebstrap and apt write their temporary files here, so the machine's /tmp gets nothing.
mkdir -p "$F/tmp"
export TMPDIR="$F/tmp"

if ! command -v mmdebstrap >/dev/null; then
  { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap; } \
    >"$F/mmdebstrap-install.log" 2>&1 </dev/null
  command -v mmdebstrap >/dev/null || cannot_make_root "mmdebstrap is missing and could not be installed"
fi

sources=$(ls /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)
[ -n "$sources" ] || sources=/etc/apt/sources.list
echo "fresh-root: making a fresh minimal Debian 12 root in $ROOT ..."
started=$(date +%s)
if ! mmdebstrap --mode=root --variant=minbase --aptopt='Acquire::Check-Valid-Until "false"' \
  --aptopt='Acquire::Check-Date "false"' bookworm "$ROOT" "$sources" >"$F/root.log" 2>&1 </dev/null; then
  why="$(grep -E '^E:' "$F/root.log" | head -1 | tr -s '[:space:]' ' ' | sed 's/ *$//' | cut -c1-160)"
  cannot_make_root "mmdebstrap failed: ${why:-see its output}"
fi
root_made=$(date +%s)

git clone -q --no-hardlinks "$SRC" "$ROOT/root/corvane" >"$F/clone.log" 2>&1 &&
  git -C "$ROOT/root/corvane" -c advice.detachedHead=false checkout -q "$head_commit" >>"$F/clone.log" 2>&1 || {
  echo "fresh-root: could not clone $SRC at $head_commit into the root: $(tail -1 "$F/clone.log")" >&2
  exit 2
}

mount -t proc proc "$ROOT/proc" &&
  mount -t sysfs sysfs "$ROOT/sys" &&
  mount --bind /dev "$ROOT/dev" && mount --make-private "$ROOT/dev" &&
  mount --bind /dev/pts "$ROOT/dev/pts" && mount --make-private "$ROOT/dev/pts" &&
  mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$ROOT/dev/shm" ||
  cannot_make_root "mounting /proc, /sys or /dev in it failed"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf" 2>/dev/null

echo "fresh-root: root made in $((root_made - started)) s; running inside it: $INNER_COMMAND"
LOG="$F/test.log"
# In the background and waited for, so a signal to this script is handled at once.
env -i HOME=/root TERM=dumb LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  timeout -k 30 "$INNER_LIMIT" chroot "$ROOT" /bin/bash -c "cd /root/corvane && $INNER_COMMAND" \
  >"$LOG" 2>&1 </dev/null 9>&- &
inner=$!
wait "$inner"
rc=$?
[ "$rc" -eq 124 ] && echo "fresh-root: the command inside the root did not end within $INNER_LIMIT" >>"$LOG"
ended=$(date +%s)

left="$(ls -A "$ROOT/tmp" 2>/dev/null | grep -v -E '^\.(X11|ICE|font|XIM)-unix$' | head -5 | tr '\n' ' ')"
cp "$LOG" "$WORK_PARENT/last-test.log" 2>/dev/null
echo "fresh-root: exit status $rc after $((ended - root_made)) s inside the root ($((ended - started)) s in all);" \
  "left in the root's /tmp: ${left:-nothing}; full log: $WORK_PARENT/last-test.log"
if [ "$rc" -ne 0 ]; then
  # What each failed test printed (ctest --output-on-failure puts it after the test's line), so
  # the reason shows here and not only in the full log.
  failures="$(awk '/\*\*\*(Failed|Timeout|Exception|Not Run)/ { n = 1; print; next }
    n && (/^ +Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ Test +#/ || /^[0-9]+% tests passed/) { n = 0 }
    n && n <= 40 { print; n++ }' "$LOG" | head -n 150)"
  [ -z "$failures" ] || printf '%s\n%s\n' "---- output of the failed tests ----" "$failures"
fi
echo "---- last lines of the log ----"
if [ "$rc" -eq 0 ]; then tail -n 20 "$LOG"; else tail -n 40 "$LOG"; fi
cleanup || exit 2
exit "$rc"
