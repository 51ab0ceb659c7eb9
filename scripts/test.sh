#!/usr/bin/env bash
# Sets up, builds and runs every test of Corvane (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
export QT_QPA_PLATFORM=offscreen
# A private runtime folder for the tests, gone with them: without one Qt
# makes /tmp/runtime-$USER, and it is where the archiver is staged when a
# test's temporary folder does not allow running programs.
XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_RUNTIME_DIR
trap 'chmod -R u+rwX "$XDG_RUNTIME_DIR" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
chmod 700 "$XDG_RUNTIME_DIR"
cd build
ctest --output-on-failure --timeout 900 -j"$(nproc)"
