#!/bin/sh
# whole_suite_skip_test run whole (one case skips: exit 0) and with only the
# skipping case (exit 77, which CTest reports as skipped).
#   whole_suite_skip.sh PROGRAM
set -u
"$1" >/dev/null 2>&1
whole=$?
"$1" --gtest_filter=WholeSuiteSkip.Skips >/dev/null 2>&1
skipped=$?
[ "$whole" -eq 0 ] || { echo "a suite with one skipped case ends with $whole"; exit 1; }
[ "$skipped" -eq 77 ] || { echo "a suite whose every case skipped ends with $skipped"; exit 1; }
echo "skipped only when every case skipped"
