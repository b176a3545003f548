#!/usr/bin/env bash
# Prints what the last ctest run in a build folder skipped, and why: every
# SKIP line of Qt Test (one case, or a whole entry skipped in initTestCase) and
# of the test scripts, from CTest's log, after the name of its CTest entry.
# CTest's own summary names only the entries it shows as skipped; a case that
# a passing entry skipped shows only here.
#   skipped-cases.sh <build folder>
set -euo pipefail
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
skips=$(awk '/^[0-9]+\/[0-9]+ Test: / { entry = $3 }
             /^SKIP/ { sub(/^SKIP *: */, ""); print "  " entry ": " $0 }' "$log")
if [ -z "$skips" ]; then
    echo "Skipped in $1: nothing"
else
    echo "Skipped in $1: $(wc -l <<<"$skips"), each after its CTest entry, with the reason"
    echo "$skips"
fi
