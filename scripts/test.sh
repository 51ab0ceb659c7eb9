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
status=0
ctest --output-on-failure --timeout 900 -j"$(nproc)" || status=$?

# What did not run here, and why: a script test that cannot run prints
# "SKIP   : <test>: <reason>" and exits with 77 (CTest lists it under "did
# not run"); a Qt test prints the same kind of line for each case it skips
# (QSKIP) and still passes for the cases that ran.
log=Testing/Temporary/LastTest.log
if [ -f "$log" ]; then
  mapfile -t skips < <(grep -E '^SKIP +: ' "$log" | sed -E 's/^SKIP +: //' | sort)
  whole=0
  for line in "${skips[@]}"; do [[ "$line" == test_*:* ]] && whole=$((whole + 1)); done
  if [ ${#skips[@]} -gt 0 ]; then
    echo
    echo "Skipped: $whole script test(s) and $((${#skips[@]} - whole)) Qt test case(s) did not run here:"
    printf '  %s\n' "${skips[@]}"
  else
    echo
    echo "Skipped: nothing; every test and every test case ran."
  fi
fi
exit "$status"
