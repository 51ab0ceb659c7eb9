#!/usr/bin/env bash
# Installs the built program into a scratch prefix and checks the installed
# tree: the self-contained folder, the link in bin/, a valid desktop entry,
# the icons, that the program started from <prefix>/bin/corvane finds its
# sample archives (its first start records them in the settings), that the
# command-line lister is installed beside it and runs from bin/, and the
# manual pages, completion, metadata and documentation folders.
set -euo pipefail
# The desktop-entry check needs this; the test installs nothing
# (scripts/setup.sh does): without it, a skip.
need=()
command -v desktop-file-validate >/dev/null || need+=(desktop-file-utils)
if [ ${#need[@]} -gt 0 ]; then
  echo "SKIP   : test_install: missing ${need[*]} (scripts/setup.sh installs them)"
  exit 77
fi
exe=$(readlink -f "${1:?corvane executable}")
build=$(dirname "$exe")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install check failed: $*" >&2; exit 1; }
[ -x "$prefix/lib/corvane/corvane" ] || fail "no program in lib/corvane"
for f in HAND-M.CUR drag.ico Samples; do [ -e "$prefix/lib/corvane/$f" ] || fail "lib/corvane/$f missing"; done
[ "$(readlink -f "$prefix/bin/corvane")" = "$prefix/lib/corvane/corvane" ] || fail "bin/corvane does not lead to the program"
# The command-line lister stands beside the window program, with its own link.
[ -x "$prefix/lib/corvane/corvane-list" ] || fail "no corvane-list in lib/corvane"
[ "$(readlink -f "$prefix/bin/corvane-list")" = "$prefix/lib/corvane/corvane-list" ] ||
  fail "bin/corvane-list does not lead to the lister"
version=$("$prefix/bin/corvane-list" --version) || fail "the installed corvane-list --version failed"
case "$version" in "corvane-list "[0-9]*) ;; *) fail "corvane-list --version printed: $version" ;; esac
desktop="$prefix/share/applications/example.harrowdel.Corvane.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
grep -q '^Categories=Utility;Archiving;$' "$desktop" || fail "desktop entry categories"
desktop-file-validate "$desktop" || fail "desktop entry invalid"
# The manual pages, compressed; the completion of corvane-list; the AppStream
# metadata; each package's documentation folder.
for f in share/man/man1/corvane.1.gz share/man/man1/corvane-list.1.gz \
  share/bash-completion/completions/corvane-list share/metainfo/example.harrowdel.Corvane.metainfo.xml \
  share/doc/corvane/copyright share/doc/corvane/changelog.Debian.gz share/doc/corvane/README.md \
  share/doc/corvane-list/copyright share/doc/corvane-list/changelog.Debian.gz share/doc/corvane-list/README.md; do
  [ -f "$prefix/$f" ] || fail "$f missing"
done
gzip -t "$prefix/share/man/man1/corvane-list.1.gz" || fail "corvane-list.1.gz is not gzip"
for s in 32 48 128 256; do
  [ -f "$prefix/share/icons/hicolor/${s}x${s}/apps/example.harrowdel.Corvane.png" ] || fail "icon ${s}px missing"
done

# Start the installed program headless; its first start records the samples.
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" TEMP="$work/tmp" HOME="$work"
mkdir -p "$work/tmp"
"$prefix/bin/corvane" >"$work/log" 2>&1 &
pid=$!
ini="$work/config/Harrowdel.ini"
for _ in $(seq 1 100); do grep -q '^Snapshot=' "$ini" 2>/dev/null && break; sleep 0.1; done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
grep -q '^Snapshot=.\+' "$ini" 2>/dev/null || { cat "$work/log" >&2; fail "the installed program did not record its samples"; }
# The Debian packages (their dependencies, the samples in corvane) are
# checked by tests/test_package.sh, which builds them apart from the tests.
echo "install check: 1 passed, 0 failed"
