#!/bin/bash
# Runs one Qt Test program and passes its status on. A program that ends
# with status 0 but never printed its "Totals:" line ended early (something
# in it ended the process, and its remaining cases never ran): that fails.
{
  "$@" 2>&1
  echo "corvane-qtest-status: $?"
} | awk -v program="$1" '
  /^corvane-qtest-status: / { status = $2; next }
  { print; fflush() }
  /^Totals: / { totals = 1 }
  END {
    if (status == "") status = 1
    if (status == 0 && !totals) {
      print "FAIL!  : " program " ended before its Totals line: its remaining cases never ran"
      exit 1
    }
    exit status
  }'
