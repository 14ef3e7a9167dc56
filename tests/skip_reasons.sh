#!/bin/sh
# Run by CTest after the tests (CTEST_CUSTOM_POST_TEST): says on the console
# why each skipped test skipped, which CTest itself keeps in its log alone.
# A test gives its reason on a line "SKIPPED: REASON"; a Google Test case on
# the line after its "...: Skipped". One line per reason, with the tests.
# CTest writes the log of the run under way as LastTest.log.tmp and renames
# it once this command has run: LastTest.log is then the run before.
# With CI=true, where every tool is installed, a skip is a failure: the
# command then ends with 1, and CTest with it, after naming the tests. The
# one skip CI takes is a case whose reason says it "needs root", in a run
# that is not root's: CI runs the same tests as root too, where it runs.
#   skip_reasons.sh TESTING_TEMPORARY_DIR
log=$1/LastTest.log.tmp
[ -f "$log" ] || exit 0
awk -v ci="${CI:-}" -v uid="$(id -u)" '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
  taking { taking = 0; add(name, $0); next }
  /^SKIPPED: / { reason = $0; sub(/^SKIPPED: /, "", reason); add(name, reason); next }
  /: Skipped$/ { taking = 1; next }
  function add(test, reason) {
    if (reason == "") reason = "(no reason given)"
    if (!(reason in count)) {
      order[++reasons] = reason
      if (!(uid != 0 && reason ~ /needs root/)) failing++
    }
    if (++count[reason] <= 3) names[reason] = names[reason] (count[reason] > 1 ? ", " : "") test
  }
  END {
    for (i = 1; i <= reasons; i++) {
      r = order[i]
      more = count[r] > 3 ? sprintf(" and %d more", count[r] - 3) : ""
      printf "Skipped (%s%s): %s\n", names[r], more, r
    }
    if (ci == "true" && failing > 0) {
      printf "CI=true: every test must run here, and the tests above skipped: the run fails\n"
      exit 1
    }
  }
' "$log"
