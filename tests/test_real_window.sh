#!/usr/bin/env bash
# Drives the built program in a real X window (under Xvfb) as a person would:
# "Add All Zip Files In Folder" with an extension and a folder typed into the
# dialogs, "Start Listing Contents", the "Done." message, "Save Results As
# Text File" with a typed name; then compares the saved file with the rows
# expected. Then what only a real X server shows: the window icon's sizes, the
# hand pointer over the buttons and where it clicks, and Escape stopping a
# listing run of many archives.
# Usage: test_real_window.sh <corvane executable> [screenshot.png]
set -euo pipefail
exe=$(readlink -f "${1:?corvane executable}")
shot=${2:-${CORVANE_SCREENSHOT:-}}

# What it needs is installed by scripts/setup.sh; the test installs nothing.
# Without it the test cannot run: a skip (exit 77), never a pass.
need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
command -v xwininfo >/dev/null || need+=(x11-utils)
command -v xprop >/dev/null || need+=(x11-utils)
command -v ss >/dev/null || need+=(iproute2)
command -v cc >/dev/null || need+=(gcc)
[ -e /usr/include/X11/extensions/Xfixes.h ] || need+=(libxfixes-dev)
if [ -n "$shot" ] && ! command -v import >/dev/null; then need+=(imagemagick); fi
if [ ${#need[@]} -gt 0 ]; then
  echo "SKIP   : test_real_window: missing ${need[*]} (scripts/setup.sh installs them)"
  exit 77
fi

work=$(mktemp -d)
xvfb_pid=""; app_pid=""
status=1
# The X server makes /tmp/.X11-unix for its socket and leaves the folder:
# it goes again when this test made it.
x11_folder_was_there=0
[ -d /tmp/.X11-unix ] && x11_folder_was_there=1
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  [ "$x11_folder_was_there" = 1 ] || rmdir /tmp/.X11-unix 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    # Keep what the X server and the program said for the failure.
    keep=$(mktemp -d "${TMPDIR:-/tmp}/corvane-real-window-log.XXXXXX")
    cp "$work/xvfb.log" "$work/app.log" "$keep/" 2>/dev/null || true
    echo "logs of the failed run kept in $keep" >&2
  fi
  rm -rf "$work"
}
trap 'status=$?; cleanup' EXIT

# The archives to list, and what the saved file must hold.
mkdir -p "$work/tree/sub" "$work/config" "$work/tmp"
python3 - "$work/tree" <<'PY'
import sys, zipfile
root = sys.argv[1]
with zipfile.ZipFile(f"{root}/a.zip", "w") as z:
    z.writestr("readme.txt", "hello")
    z.writestr("docs/guide.txt", "guide")
with zipfile.ZipFile(f"{root}/sub/b.zip", "w") as z:
    z.writestr("src/main.c", "int main(void){return 0;}")
open(f"{root}/sub/notes.txt", "w").write("not an archive of the chosen type")
PY
printf '%s\r\n' "$work/tree/a.zip/readme.txt" "$work/tree/a.zip/docs/guide.txt" \
  "$work/tree/sub/b.zip/src/main.c" > "$work/expected.txt"

# Xvfb picks a free display itself and writes its number to the pipe.
exec {dfd}<> <(:)
Xvfb -displayfd "$dfd" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
number=""
read -r -t 20 -u "$dfd" number || true
exec {dfd}>&-
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
  echo "Xvfb did not report a display" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
# The server answering must be ours: its vendor and the process holding the
# display's socket.
if ! xdpyinfo >"$work/xdpyinfo.txt" 2>&1 || ! kill -0 "$xvfb_pid" 2>/dev/null; then
  echo "no X server of this test answers on $DISPLAY" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
socket_owner=$(ss -xlpn 2>/dev/null | grep -F "/tmp/.X11-unix/X$number " | grep -o 'pid=[0-9]*' | head -1 || true)
if [ -n "$socket_owner" ] && [ "$socket_owner" != "pid=$xvfb_pid" ]; then
  echo "the server on $DISPLAY is not this test's Xvfb ($socket_owner, ours pid=$xvfb_pid)" >&2
  exit 1
fi

# Reads the pointer picture the X server shows: "WIDTHxHEIGHT checksum X,Y",
# X,Y its hot spot (the point that clicks).
cat >"$work/cursor.c" <<'C'
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <stdio.h>
int main(void)
{
    Display* d = XOpenDisplay(NULL);
    if (!d)
        return 1;
    XFixesCursorImage* c = XFixesGetCursorImage(d);
    if (!c)
        return 1;
    unsigned long sum = 0;
    for (int i = 0; i < c->width * c->height; ++i)
        sum = sum * 31 + (c->pixels[i] & 0xffffffffUL);
    printf("%dx%d %lu %d,%d\n", c->width, c->height, sum, c->xhot, c->yhot);
    return 0;
}
C
cc -o "$work/cursor" "$work/cursor.c" -lX11 -lXfixes

export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" TEMP="$work/tmp" HOME="$work"
"$exe" >"$work/app.log" 2>&1 &
app_pid=$!

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# Waits (up to 30 s: only a fault takes that long) for a visible window
# titled like $1 that is not one of the ids in $2.
wait_window() {
  local name=$1 except=${2:-} id
  for _ in $(seq 1 300); do
    for id in $(visible "$name"); do
      case " $except " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
    done
    sleep 0.1
  done
  echo "timed out waiting for a window named $name" >&2
  cat "$work/app.log" >&2
  return 1
}

# Waits up to 30 s until the window $1 is no longer shown.
wait_gone() {
  for _ in $(seq 1 300); do
    case " $(visible .) " in *" $1 "*) sleep 0.1 ;; *) return 0 ;; esac
  done
  echo "timed out waiting for window $1 to close" >&2
  return 1
}

# Gives the window $1 the keyboard and waits up to 30 s until the X server
# reports it there.
focus() {
  for _ in $(seq 1 300); do
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    [ "$(xdotool getwindowfocus -f 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  echo "window $1 did not take the keyboard" >&2
  return 1
}

main=$(wait_window '^Corvane$')
focus "$main"

# Clicks the centre of a control given in window pixels.
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
# Presses Return in the dialog $1; returns when the dialog has closed.
confirm() {
  focus "$1"
  xdotool key --clearmodifiers Return
  wait_gone "$1"
}
# Types into the focused control of a dialog and confirms.
answer() {
  focus "$1"
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 5 -- "$2"
  confirm "$1"
}
# The run folders of the program under its TEMP.
run_folders() { find "$work/tmp" -mindepth 1 -maxdepth 1 -name 'corvane-run-*' 2>/dev/null; }

click 400 153                                  # Add All Zip Files In Folder
box=$(wait_window '^Corvane$' "$main")         # the extension prompt
answer "$box" "zip"
picker=$(wait_window '^Please select folder:$')
answer "$picker" "$work/tree"
focus "$main"

click 268 221                                  # Start Listing Contents
done_box=$(wait_window '^Corvane$' "$main")    # "Done."
if [ -n "$shot" ]; then
  xdotool windowunmap --sync "$done_box" 2>/dev/null || true
  sleep 0.3
  import -window "$main" "$shot"
  xdotool windowmap --sync "$done_box" 2>/dev/null || true
fi
confirm "$done_box"
focus "$main"

click 136 457                                  # Save Results As Text File
saver=$(wait_window '^Save$')
answer "$saver" "$work/results.txt"

for _ in $(seq 1 300); do [ -s "$work/results.txt" ] && break; sleep 0.1; done
if ! cmp -s "$work/expected.txt" "$work/results.txt"; then
  echo "saved rows differ from the expected rows:" >&2
  diff <(cat -A "$work/expected.txt") <(cat -A "$work/results.txt" 2>/dev/null) >&2 || true
  exit 1
fi
passed=1

# ---- the window icon ----
# Every size the program carries, as the X server holds them (_NET_WM_ICON;
# xprop reads a property only so far unless told a length).
want="32x32 48x48 128x128 256x256"
icons=""
for _ in $(seq 1 300); do
  icons=$(xprop -len 100000000 -id "$main" -notype _NET_WM_ICON 2>/dev/null |
    sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)).*/\1x\2/p' | xargs)
  [ "$icons" = "$want" ] && break
  sleep 0.1
done
if [ "$icons" != "$want" ]; then
  echo "the window icon holds ${icons:-no picture}, not $want" >&2
  exit 1
fi
passed=$((passed + 1))

# ---- the hand pointer over the buttons ----
cur=$(dirname "$exe")/HAND-M.CUR
hand_size=$(python3 -c 'import sys; b=open(sys.argv[1],"rb").read(); print(f"{b[6] or 256}x{b[7] or 256}")' "$cur")
# The hot spot the file's first entry names (x and y after its colour count).
hand_hot=$(python3 -c 'import sys, struct; b=open(sys.argv[1],"rb").read(); print("%d,%d" % struct.unpack_from("<HH", b, 10))' "$cur")
# Over the first button the pointer turns into the hand (within 30 s); then
# over the window's margin it must turn into something else.
xdotool mousemove --window "$main" 136 153
hand=""
for _ in $(seq 1 300); do
  hand=$("$work/cursor")
  [ "${hand%% *}" = "$hand_size" ] && break
  sleep 0.1
done
if [ "${hand##* }" != "$hand_hot" ]; then
  echo "the hand pointer clicks at ${hand##* }, HAND-M.CUR names $hand_hot ($hand)" >&2
  exit 1
fi
xdotool mousemove --window "$main" 3 300                    # the window's margin
plain=$hand
for _ in $(seq 1 300); do
  plain=$("$work/cursor")
  [ "$plain" != "$hand" ] && break
  sleep 0.1
done
for at in "136 153" "400 153" "268 221" "400 491"; do       # Add Zip File(s), Add All, Start, Help
  # shellcheck disable=SC2086
  xdotool mousemove --window "$main" $at
  # shellcheck disable=SC2086
  xdotool mousemove --window "$main" $(echo $at | awk '{print $1 + 3, $2 + 1}')
  # The X server shows the new pointer shortly after; a wrong one stays.
  for _ in $(seq 1 300); do
    over=$("$work/cursor")
    [ "$over" != "$plain" ] && [ "${over%% *}" = "$hand_size" ] && break
    sleep 0.1
  done
  if [ "$over" = "$plain" ] || [ "${over%% *}" != "$hand_size" ]; then
    echo "over the button at $at the pointer is $over (window: $plain, HAND-M.CUR: $hand_size)" >&2
    exit 1
  fi
done
passed=$((passed + 1))

# ---- Escape stops a listing run ----
# Enough archives that the run takes many seconds even on a fast machine:
# Escape is pressed as soon as the run has begun (its run folder is there),
# and the run must end at once, well short of the last archive.
click 136 188                                  # Clear List (archives)
click 136 491                                  # Clear List (results)
many=2000
python3 - "$work/many" "$many" <<'PY'
import os, sys, zipfile
root, n = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
for i in range(n):
    with zipfile.ZipFile(f"{root}/m{i:04d}.zip", "w") as z:
        z.writestr(f"f{i:04d}.txt", "x")
PY
click 400 153
box=$(wait_window '^Corvane$' "$main")
answer "$box" "zip"
picker=$(wait_window '^Please select folder:$')
answer "$picker" "$work/many"
focus "$main"
if [ -n "$(run_folders)" ]; then
  echo "the first run left its run folder: $(run_folders)" >&2
  exit 1
fi
click 268 221                                  # Start Listing Contents
for _ in $(seq 1 300); do [ -n "$(run_folders)" ] && break; sleep 0.1; done
if [ -z "$(run_folders)" ]; then
  echo "the listing run did not begin (no run folder in 30 s)" >&2
  exit 1
fi
focus "$main"; xdotool key --clearmodifiers Escape
done_box=$(wait_window '^Corvane$' "$main")    # "Done."
confirm "$done_box"
for _ in $(seq 1 300); do [ -z "$(run_folders)" ] && break; sleep 0.1; done
if [ -n "$(run_folders)" ]; then
  echo "the run folder is still there 30 s after Escape" >&2
  exit 1
fi
focus "$main"
click 136 457
saver=$(wait_window '^Save$')
answer "$saver" "$work/stopped.txt"
for _ in $(seq 1 300); do [ -e "$work/stopped.txt" ] && break; sleep 0.1; done
rows=$(grep -c . "$work/stopped.txt" 2>/dev/null || true)
if [ "${rows:-0}" -ge "$many" ]; then
  echo "Escape did not stop the run: $rows of $many archives listed" >&2
  exit 1
fi
echo "Escape stopped the run after ${rows:-0} of $many archives"
passed=$((passed + 1))
echo "real-window run: $passed passed, 0 failed"
