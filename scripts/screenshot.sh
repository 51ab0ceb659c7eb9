#!/usr/bin/env bash
# Starts the built program under a virtual X display and saves a picture of
# its window. Usage: scripts/screenshot.sh <corvane executable> <output.png> [setup-command]
# The optional setup command runs with DISPLAY set once the window shows
# (for instance an xdotool script that fills the lists).
set -euo pipefail
exe=${1:?corvane executable}
out=${2:?output png}
setup=${3:-}
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh needs $tool (apt-get install xvfb xdotool imagemagick)" >&2; exit 1; }
done
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=$display
export QT_QPA_PLATFORM=xcb
"$exe" &
app=$!
win=""
for _ in $(seq 1 50); do
  win=$(xdotool search --name '^Corvane$' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.2
done
[ -n "$win" ] || { echo "the Corvane window did not appear" >&2; exit 1; }
sleep 0.5
if [ -n "$setup" ]; then
  WINDOW_ID=$win bash -c "$setup"
fi
import -window "$win" "$out"
echo "saved $out"
