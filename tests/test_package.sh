#!/usr/bin/env bash
# Builds the two Debian packages with scripts/package.sh (a build folder of
# their own inside the build tree, tests and benchmarks off) and checks them:
# lintian finds nothing beyond the overrides docs/decisions.md explains, the
# AppStream metadata and the desktop entry validate, the fields (the
# dependency of the window on the lister, the lister's dependencies without
# the graphical stack, Recommends, Built-Using naming the carried 7-Zip), the
# contents of each package, the copyright, the changelog, the manual pages,
# the hardening of the programs, and the bash completion of corvane-list.
# A missing tool is a skip (exit 77): this test installs nothing.
set -euo pipefail
exe=$(readlink -f "${1:?corvane executable}")
build=$(dirname "$exe")
source_dir=$(cd "$(dirname "$0")/.." && pwd)

for tool in cmake cpack dpkg-deb dpkg-buildflags dpkg-shlibdeps dpkg-query lintian appstreamcli \
  desktop-file-validate man readelf nm strip gzip awk; do
  command -v "$tool" >/dev/null || { echo "package check skipped: $tool is missing (scripts/setup.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the tools below leave in the temporary folder (lintian keeps its
# caches there as mldbm-* files) goes with the test's own folder.
mkdir "$work/tmp"
export TMPDIR="$work/tmp"
failures=0
fail() { echo "package check failed: $*" >&2; failures=$((failures + 1)); }

# The packages. The package build folder stays in the build tree, so a
# second run builds only what changed.
if ! bash "$source_dir/scripts/package.sh" "$build/package-build" "$work/out" >"$work/package.log" 2>&1; then
  tail -n 60 "$work/package.log" >&2
  echo "package check failed: scripts/package.sh" >&2
  exit 1
fi
list_deb=$(ls "$work"/out/corvane-list_*.deb)
window_deb=$(ls "$work"/out/corvane_*.deb)
mkdir "$work/list" "$work/window"
dpkg-deb -x "$list_deb" "$work/list"
dpkg-deb -x "$window_deb" "$work/window"

# lintian, informational and pedantic tags included: nothing may remain but
# the overrides that the packages carry, each explained in docs/decisions.md.
allowed_overrides=(
  "corvane: initial-upload-closes-no-bugs"
  "corvane-list: initial-upload-closes-no-bugs"
  "corvane-list: hardening-no-fortify-functions"
)
lintian -I --pedantic --show-overrides "$list_deb" "$window_deb" >"$work/lintian" 2>"$work/lintian.err" || true
grep -v '^N: ' "$work/lintian" >"$work/lintian.tags" || true
while IFS= read -r line; do
  case "$line" in
    "O: "*)
      ok=no
      for allowed in "${allowed_overrides[@]}"; do
        case "${line#O: }" in "$allowed" | "$allowed "*) ok=yes ;; esac
      done
      [ "$ok" = yes ] || fail "lintian override not explained: $line"
      ;;
    *) fail "lintian: $line" ;;
  esac
done <"$work/lintian.tags"
grep -q . "$work/lintian" || grep -q . "$work/lintian.err" ||
  fail "lintian printed nothing at all (the overrides should show)"
grep -i 'error' "$work/lintian.err" | grep -v 'running with root privileges' >&2 && fail "lintian reported errors"

# AppStream metadata and the desktop entry, as installed. The validator is
# kept off the network: the homepage and screenshot addresses are checked
# for form only.
metainfo="$work/window/usr/share/metainfo/example.harrowdel.Corvane.metainfo.xml"
desktop="$work/window/usr/share/applications/example.harrowdel.Corvane.desktop"
appstreamcli validate --no-net "$metainfo" >"$work/appstream" 2>&1 || { cat "$work/appstream" >&2; fail "appstreamcli validate"; }
grep -q '<launchable type="desktop-id">example.harrowdel.Corvane.desktop</launchable>' "$metainfo" ||
  fail "the metadata does not name the desktop entry"
desktop-file-validate "$desktop" >"$work/desktop" 2>&1 || fail "desktop-file-validate: $(cat "$work/desktop")"
[ -s "$work/desktop" ] && fail "desktop-file-validate: $(cat "$work/desktop")"

# Fields.
field() { dpkg-deb -f "$1" "$2"; }
version=$(field "$window_deb" Version)
[ "$(field "$list_deb" Version)" = "$version" ] || fail "the two packages have different versions"
[ "$(field "$list_deb" Package)" = corvane-list ] || fail "lister package name"
[ "$(field "$window_deb" Package)" = corvane ] || fail "window package name"
window_depends=$(field "$window_deb" Depends)
for dependency in "corvane-list (= $version)" qt6-qpa-plugins libqt6widgets6 libqt6core6 libc6; do
  case "$window_depends" in *"$dependency"*) ;; *) fail "corvane does not depend on $dependency: $window_depends" ;; esac
done
list_depends=$(field "$list_deb" Depends)
for dependency in libqt6core6 libarchive13 libc6; do
  case "$list_depends" in *"$dependency"*) ;; *) fail "corvane-list does not depend on $dependency: $list_depends" ;; esac
done
case "$list_depends" in *libqt6gui* | *libqt6widgets* | *qpa*) fail "corvane-list depends on the graphical stack: $list_depends" ;; esac
[ "$(field "$window_deb" Recommends)" = "fonts-noto-cjk | fonts-wqy-microhei" ] ||
  fail "corvane's Recommends: $(field "$window_deb" Recommends)"
for deb in "$list_deb" "$window_deb"; do
  description=$(field "$deb" Description)
  [ "$(printf '%s\n' "$description" | wc -l)" -ge 5 ] || fail "$(basename "$deb"): no extended description"
done
# Built-Using names the source package and version of the carried 7-Zip.
carried_program=$(sed -n 's/^CORVANE_7Z_PROGRAM:FILEPATH=//p' "$build/package-build/CMakeCache.txt")
carried_package=$(dpkg-query -S "$carried_program" | sed 's/[:,].*//')
carried_version=$(dpkg-query -W -f='${Version}' "$carried_package")
built_using=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$carried_package")
for deb in "$list_deb" "$window_deb"; do
  [ "$(field "$deb" Built-Using)" = "$built_using" ] ||
    fail "$(basename "$deb"): Built-Using '$(field "$deb" Built-Using)', not '$built_using'"
done

# Contents: the lister alone in corvane-list, the window and its files in
# corvane, documentation in each.
has() { [ -e "$1/$2" ] || [ -L "$1/$2" ] || fail "$(basename "$1") package lacks $2"; }
lacks() { [ ! -e "$1/$2" ] || fail "$(basename "$1") package should not hold $2"; }
for path in usr/lib/corvane/corvane-list usr/share/man/man1/corvane-list.1.gz \
  usr/share/bash-completion/completions/corvane-list usr/share/zsh/vendor-completions/_corvane-list \
  usr/share/fish/vendor_completions.d/corvane-list.fish; do
  has "$work/list" "$path"
done
lacks "$work/list" usr/lib/corvane/corvane
lacks "$work/list" usr/lib/corvane/Samples
[ "$(readlink "$work/list/usr/bin/corvane-list")" = ../lib/corvane/corvane-list ] || fail "usr/bin/corvane-list link"
for path in usr/lib/corvane/corvane usr/lib/corvane/HAND-M.CUR usr/lib/corvane/drag.ico usr/lib/corvane/Samples \
  usr/share/man/man1/corvane.1.gz usr/share/icons/hicolor/48x48/apps/example.harrowdel.Corvane.png; do
  has "$work/window" "$path"
done
lacks "$work/window" usr/lib/corvane/corvane-list
[ "$(readlink "$work/window/usr/bin/corvane")" = ../lib/corvane/corvane ] || fail "usr/bin/corvane link"
for pair in list:corvane-list window:corvane; do
  root="$work/${pair%%:*}"
  doc="$root/usr/share/doc/${pair#*:}"
  for f in README.md copyright changelog.Debian.gz; do has "$root" "usr/share/doc/${pair#*:}/$f"; done
  cmp -s "$doc/README.md" "$source_dir/README.md" || fail "${pair#*:}: README.md differs from the source's"
  # The changelog's latest entry is this version.
  head_line=$(gzip -dc "$doc/changelog.Debian.gz" | head -n 1)
  case "$head_line" in "corvane ($version) "*) ;; *) fail "${pair#*:}: changelog starts '$head_line', not version $version" ;; esac
  # The copyright names Corvane's licence, the carried 7-Zip's version and
  # every licence of the 7-Zip code (the stanzas of Debian's own packaging
  # files aside).
  grep -q '^License: MIT$' "$doc/copyright" || fail "${pair#*:}: copyright lacks Corvane's MIT licence"
  grep -q '^Files: 7-Zip/\*$' "$doc/copyright" || fail "${pair#*:}: copyright lacks the 7-Zip stanza"
  grep -qF "p7zip-full $carried_version" "$doc/copyright" || fail "${pair#*:}: copyright lacks the 7-Zip version $carried_version"
  awk 'BEGIN { RS = "" } /^Files: / && !/^Files: debian\// { if (match($0, /\nLicense: [^\n]*/)) print substr($0, RSTART + 10, RLENGTH - 10) }' \
    "/usr/share/doc/$carried_package/copyright" | sort -u >"$work/licences"
  [ -s "$work/licences" ] || fail "no licences read from the carried 7-Zip's copyright"
  while IFS= read -r licence; do
    grep -qxF "License: $licence" "$doc/copyright" || fail "${pair#*:}: copyright lacks the 7-Zip licence $licence"
  done <"$work/licences"
done
# Manual pages: formatted without a warning.
for page in "$work/list/usr/share/man/man1/corvane-list.1.gz" "$work/window/usr/share/man/man1/corvane.1.gz"; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || true
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# Hardening: full RELRO, immediate binding, the stack protector, fortified
# functions.
# (Each tool's output is read whole: grep -q ending a pipe early would make
# the tool fail with SIGPIPE.)
for program in "$work/list/usr/lib/corvane/corvane-list" "$work/window/usr/lib/corvane/corvane"; do
  headers=$(readelf -lW "$program")
  dynamic=$(readelf -dW "$program")
  symbols=$(nm -D "$program")
  grep -q GNU_RELRO <<<"$headers" || fail "$(basename "$program") lacks RELRO"
  grep -q BIND_NOW <<<"$dynamic" || fail "$(basename "$program") lacks BIND_NOW"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$(basename "$program") lacks the stack protector"
  grep -q '__[a-z]*_chk@' <<<"$symbols" || fail "$(basename "$program") uses no fortified function"
done
# The packaged lister runs and links no graphical library.
version_line=$("$work/list/usr/lib/corvane/corvane-list" --version) || fail "the packaged corvane-list does not run"
case "$version_line" in "corvane-list "*) ;; *) fail "the packaged corvane-list --version printed: $version_line" ;; esac
libraries=$(ldd "$work/list/usr/lib/corvane/corvane-list")
grep -Eq 'Qt6(Gui|Widgets)' <<<"$libraries" && fail "the packaged corvane-list links Qt Gui"

# Bash completion of the packaged script, through bash-completion's own
# helpers when they are installed.
completion_framework=/usr/share/bash-completion/bash_completion
if [ -f "$completion_framework" ]; then
  cat >"$work/complete.sh" <<'EOF'
source "$1"
source "$2"
# compopt works only while bash completes a line; here it has nothing to do.
compopt() { :; }
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _corvane_list corvane-list "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' '
  echo
}
complete_words corvane-list --fi
complete_words corvane-list --ext 7
complete_words corvane-list --ext zip,ta
complete_words corvane-list --jobs ""
EOF
  expected=$'--files-from= \n7z \nzip,tar zip,tar.bz2 zip,tar.gz zip,tar.xz zip,tar.zst \n1 2 3 4 '
  got=$(bash "$work/complete.sh" "$completion_framework" "$work/list/usr/share/bash-completion/completions/corvane-list" 2>&1)
  [ "$got" = "$expected" ] || fail "bash completion gave: $got"
else
  echo "package check: bash-completion is not installed; the completion script was not exercised"
fi

if [ "$failures" -gt 0 ]; then
  echo "package check: $failures failed" >&2
  exit 1
fi
echo "package check: 1 passed, 0 failed"
