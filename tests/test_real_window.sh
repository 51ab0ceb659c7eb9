#!/usr/bin/env bash
# Drives the built program in a real X window (under Xvfb) as a person would:
# "Add All Zip Files In Folder" with an extension and a folder typed into the
# dialogs, "Start Listing Contents", the "Done." message, "Save Results As
# Text File" with a typed name; then compares the saved file with the rows
# expected. Usage: test_real_window.sh <corvane executable> [screenshot.png]
set -euo pipefail
exe=$(readlink -f "${1:?corvane executable}")
shot=${2:-${CORVANE_SCREENSHOT:-}}

need=()
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
command -v xwininfo >/dev/null || need+=(x11-utils)
if [ -n "$shot" ] && ! command -v import >/dev/null; then need+=(imagemagick); fi
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" </dev/null
fi

work=$(mktemp -d)
xvfb_pid=""; app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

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

display=":$((200 + RANDOM % 300))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

export QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work/config" TEMP="$work/tmp" HOME="$work"
"$exe" >"$work/app.log" 2>&1 &
app_pid=$!

visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }

# Waits for a visible window titled like $1 that is not one of the ids in $2.
wait_window() {
  local name=$1 except=${2:-} id
  for _ in $(seq 1 150); do
    for id in $(visible "$name"); do
      case " $except " in *" $id "*) ;; *) echo "$id"; return 0 ;; esac
    done
    sleep 0.1
  done
  echo "timed out waiting for a window named $name" >&2
  cat "$work/app.log" >&2
  return 1
}

main=$(wait_window '^Corvane$')
sleep 0.5

# Clicks the centre of a control given in window pixels.
click() { xdotool mousemove --window "$main" "$1" "$2" click 1; }
# Types into the focused control of a dialog and confirms.
answer() {
  xdotool windowfocus --sync "$1"
  sleep 0.3
  xdotool key --clearmodifiers ctrl+a
  [ -n "$2" ] && xdotool type --delay 5 -- "$2"
  xdotool key --clearmodifiers Return
}

click 400 153                                  # Add All Zip Files In Folder
box=$(wait_window '^Corvane$' "$main")         # the extension prompt
answer "$box" "zip"
picker=$(wait_window '^Please select folder:$')
answer "$picker" "$work/tree"
sleep 0.5

click 268 221                                  # Start Listing Contents
done_box=$(wait_window '^Corvane$' "$main")    # "Done."
if [ -n "$shot" ]; then
  xdotool windowunmap --sync "$done_box" 2>/dev/null || true
  sleep 0.3
  import -window "$main" "$shot"
  xdotool windowmap "$done_box" 2>/dev/null || true
fi
xdotool windowfocus --sync "$done_box"; sleep 0.2; xdotool key --clearmodifiers Return
sleep 0.5

click 136 457                                  # Save Results As Text File
saver=$(wait_window '^Save$')
answer "$saver" "$work/results.txt"

for _ in $(seq 1 100); do [ -s "$work/results.txt" ] && break; sleep 0.1; done
if ! cmp -s "$work/expected.txt" "$work/results.txt"; then
  echo "saved rows differ from the expected rows:" >&2
  diff <(cat -A "$work/expected.txt") <(cat -A "$work/results.txt" 2>/dev/null) >&2 || true
  exit 1
fi
echo "real-window run: 1 passed, 0 failed"
