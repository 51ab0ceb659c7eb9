#!/usr/bin/env bash
# Builds Corvane's two Debian packages, corvane-list (the command-line
# lister) and corvane (the window, which depends on it), from the programs
# alone: a build folder of its own with the tests and benchmarks off,
# compiled with Debian's hardening flags, then CPack.
#
#   bash scripts/package.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR defaults to build-package/, OUT_DIR (where the .deb files go) to
# out/. Needs cmake, the build dependencies (scripts/setup.sh installs them)
# and dpkg-dev. Prints the paths of the packages made.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build-package}
out=${2:-$source_dir/out}
mkdir -p "$build" "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)

# Debian's hardening: _FORTIFY_SOURCE=2, -fstack-protector-strong, full
# RELRO and immediate binding (-Wl,-z,relro -Wl,-z,now), with the rest of
# dpkg-buildflags' defaults.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$cppflags $(dpkg-buildflags --get CFLAGS)"
cxxflags="$cppflags $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_BUILD_TESTS=OFF -DBUILD_TESTING=OFF \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j"${CORVANE_BUILD_JOBS:-2}"

# CPack writes its own work files into the build folder; only the
# packages go to OUT_DIR.
staging="$build/cpack"
rm -rf "$staging"
(cd "$build" && cpack -G DEB -B "$staging" >/dev/null)

# CPack has no field for the 7-Zip built into the programs, and its strip
# leaves the compiler's .comment and .note sections in: the package is
# rebuilt by dpkg-deb from CPack's tree with Built-Using added and the
# programs stripped as dh_strip strips them (the checksums made again).
built_using=""
[ -f "$build/packaging/built-using" ] && built_using=$(cat "$build/packaging/built-using")
for deb in "$staging"/*.deb; do
  name=$(basename "$deb")
  tree="$staging/tree"
  rm -rf "$tree"
  dpkg-deb -R "$deb" "$tree"
  if [ -n "$built_using" ]; then
    sed -i "/^Built-Using:/d; /^Depends:/a Built-Using: $built_using" "$tree/DEBIAN/control"
  fi
  while IFS= read -r -d '' file; do
    if [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ]; then
      strip --remove-section=.comment --remove-section=.note "$file"
    fi
  done < <(find "$tree" -path "$tree/DEBIAN" -prune -o -type f -print0)
  (cd "$tree" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
     xargs -0 md5sum > DEBIAN/md5sums)
  dpkg-deb --root-owner-group -Zxz -b "$tree" "$out/$name" >/dev/null
  rm -rf "$tree"
  echo "$out/$name"
done
rm -rf "$staging"
