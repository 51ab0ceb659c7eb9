#!/usr/bin/env bash
# Installs the built program into a scratch prefix and checks the installed
# tree: the self-contained folder, the link in bin/, a valid desktop entry,
# the icons, that the program started from <prefix>/bin/corvane finds its
# sample archives (its first start records them in the settings), and that
# the command-line lister is installed beside it and runs from bin/.
set -euo pipefail
# The desktop-entry check and the package's dependency scan need these; the
# test installs nothing (scripts/setup.sh does): without them, a skip.
need=()
command -v desktop-file-validate >/dev/null || need+=(desktop-file-utils)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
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
# The Debian package: its dependencies come from the shared-library scan.
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/package/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6core6 libc6; do
  case "$depends" in *"$lib"*) ;; *) fail "package does not depend on $lib: $depends" ;; esac
done
dpkg-deb -c "$deb" >"$work/contents"
grep -q './usr/lib/corvane/Samples/' "$work/contents" || fail "package lacks the samples"
echo "install check: 1 passed, 0 failed"
