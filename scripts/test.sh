#!/usr/bin/env bash
# Sets up, builds and runs every test of Corvane (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --timeout 900 -j"$(nproc)"
