#!/usr/bin/env bash
# Sets up, builds and runs every test of Corvane (no display needed).
set -euo pipefail
cd "$(dirname "$0")/.."
# Warnings are errors here (a user's own build with another compiler is
# spared that).
CORVANE_WERROR=ON bash scripts/setup.sh
bash scripts/check_format.sh
export QT_QPA_PLATFORM=offscreen
# A private runtime folder for the tests, gone with them: without one Qt
# makes /tmp/runtime-$USER, and it is where the archiver is staged when a
# test's temporary folder does not allow running programs.
XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_RUNTIME_DIR
trap 'chmod -R u+rwX "$XDG_RUNTIME_DIR" 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
chmod 700 "$XDG_RUNTIME_DIR"
# Runs ctest in a build folder, its output also kept in a log for the
# closing count.
run_ctest() {
  local folder=$1 log=$2
  shift 2
  set +e
  (cd "$folder" && ctest "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  return "$rc"
}
cd build
status=0
run_ctest . ctest-plain.log --output-on-failure --timeout 900 -j"$(nproc)" || status=$?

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

# The core and command-line tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: a read past a buffer or an overflow that the
# plain build survives fails here.
cd ..
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE=ON -DCORVANE_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)" --target core_and_cli_tests
echo
echo "The core and command-line tests in the sanitizer build:"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1
run_ctest build-sanitize build-sanitize/ctest-sanitize.log --output-on-failure --timeout 1800 -j"$(nproc)" \
  -L '^(core|cli)$' || status=1

# One closing count over both runs (a skipped test counts as neither).
total=0 failed=0 skipped=0
for log in build/ctest-plain.log build-sanitize/ctest-sanitize.log; do
  if line=$(grep -oE '[0-9]+ tests failed out of [0-9]+' "$log" | tail -1); then
    failed=$((failed + $(echo "$line" | cut -d' ' -f1)))
    total=$((total + ${line##* }))
  fi
  skipped=$((skipped + $(grep -cE '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log" || true)))
done
echo
echo "Tests: $((total - failed - skipped)) passed, $failed failed, $skipped skipped"
exit "$status"
