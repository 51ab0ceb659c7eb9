#!/usr/bin/env bash
# Sets up, builds and starts Corvane.
set -euo pipefail
cd "$(dirname "$0")/.."
# The window needs a graphical session; without one Qt aborts with advice
# that does not apply, so say what is missing instead.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: Corvane is a window program and needs a graphical session, but neither DISPLAY nor" >&2
  echo "WAYLAND_DISPLAY is set. Start it from a desktop session (or over ssh -X); for listing" >&2
  echo "without a window use build/corvane-list." >&2
  exit 1
fi
bash scripts/setup.sh
exec ./build/corvane "$@"
