#!/usr/bin/env bash
# Installs what building and testing Corvane needs on Debian 12 (run as root),
# then configures and builds it in build/. Packages already present are not
# touched; the package lists are refreshed only when something is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake qt6-base-dev qt6-base-dev-tools p7zip-full python3
          libxcb-cursor0 xvfb xdotool x11-utils imagemagick desktop-file-utils file dpkg-dev
          clang-format git libarchive-dev libpcre2-dev)
# The package check (tests/test_package.sh): lintian, AppStream's validator,
# bash-completion for the completion script.
packages+=(lintian appstream bash-completion)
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

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
