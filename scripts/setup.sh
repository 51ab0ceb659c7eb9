#!/usr/bin/env bash
# Installs what building and testing Corvane needs on Debian 12 (run as root),
# then configures and builds it in build/. Packages already present are not
# touched; the package lists are refreshed only when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every program a build, a test or a test's fixture script runs comes from
# one of these; tests install nothing themselves.
packages=(
  # Building Corvane, checking its format, the carried archiver
  build-essential clang-format cmake git libarchive-dev liblzma-dev libpcre2-dev p7zip-full
  qt6-base-dev qt6-base-dev-tools
  # The tests and their fixtures: Python for the scripts that make archives,
  # the archive tools they call (ar, cpio, dpkg-deb, genisoimage, mke2fs,
  # tar, zip and unzip, bzip2, gzip, lzip, xz, zstd), the shell tools the
  # test scripts use (awk, cmp, diff, find, grep, sed, ...), ldd, mount
  binutils bzip2 coreutils cpio diffutils dpkg dpkg-dev e2fsprogs findutils genisoimage
  grep gzip libc-bin lzip mawk mount python3 sed tar unzip util-linux xz-utils zip zstd
  # The install test: the desktop entry check, the package's file scan
  desktop-file-utils file
  # The real-window test: the X server and its tools, a compiler and the
  # XFixes headers for its pointer reader, ss to find the server's socket,
  # the screenshot, Qt's xcb platform
  imagemagick iproute2 libxcb-cursor0 libxfixes-dev x11-utils xdotool xvfb
  # The package check (tests/test_package.sh): lintian, AppStream's validator,
  # bash-completion for the completion script
  lintian appstream bash-completion
  # The index table test's lz4 case
  lz4
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: these packages are missing: ${missing[*]}" >&2
    echo "setup.sh: installing them needs root; run it as root (e.g. sudo bash scripts/setup.sh)." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR="${CORVANE_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
