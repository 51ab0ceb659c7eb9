#!/usr/bin/env bash
# Takes the README's screenshots: the installed program under Xvfb, the sample
# archives loaded and listed; with a third argument, also the window with the
# results list's context menu open on a row. Usage:
# scripts/readme_screenshot.sh <prefix> <out.png> [<menu.png>]
# (install first: cmake --install build --prefix <prefix>).
set -euo pipefail
prefix=${1:?install prefix}
out=$(readlink -f "${2:?output png}")
menu_out=${3:+$(readlink -f "$3")}
work=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
display=":$((200 + RANDOM % 300))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work" TEMP="$work" HOME="$work"
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
"$prefix/bin/corvane" &
app=$!
main=""
for _ in $(seq 1 100); do main=$(xdotool search --onlyvisible --name '^Corvane$' | head -n1 || true); [ -n "$main" ] && break; sleep 0.1; done
other() { for _ in $(seq 1 100); do for id in $(xdotool search --onlyvisible --name '^Corvane$'); do [ "$id" != "$main" ] && { echo "$id"; return; }; done; sleep 0.1; done; }
sleep 0.5
xdotool mousemove --window "$main" 400 187 click 1      # Load Sample/Example Zips
q=$(other); xdotool windowfocus --sync "$q"; sleep 0.2; xdotool key Tab Return   # answer No
sleep 0.5
xdotool mousemove --window "$main" 268 221 click 1      # Start Listing Contents
d=$(other); xdotool windowunmap --sync "$d"; sleep 0.3
xdotool mousemove --window "$main" 300 20
import -window "$main" "$out"
echo "saved $out"
if [ -n "$menu_out" ]; then
  # "Done." answered (it was only hidden), a row of the results list
  # selected, then its menu: the menu is a window of its own, so the picture
  # is taken of the screen, cut to the main window's place.
  xdotool windowmap --sync "$d"; xdotool windowfocus --sync "$d"; sleep 0.2; xdotool key Return
  sleep 0.3
  xdotool mousemove --window "$main" 150 300 click 1
  sleep 0.3
  xdotool mousemove --window "$main" 150 300 click 3
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$main")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$menu_out"
  xdotool key Escape
  echo "saved $menu_out"
fi
