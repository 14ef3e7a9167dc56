#!/bin/sh
# The size budgets: a file over its budget fails the build, one at it or
# under passes, and sizes are compared as numbers (10000 is over 9999). Then
# each built program, measured here again, is within its own budget.
#   size_budget.sh SOURCE_DIR [FILE BUDGET]...
set -eu
script=$1/cmake/size_budget.cmake
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check() { # size budget pass|fail
  head -c "$1" /dev/zero >"$work/file.bin"
  if cmake -DFILE="$work/file.bin" -DBUDGET="$2" -P "$script" >"$work/out" 2>&1; then got=pass; else got=fail; fi
  [ "$got" = "$3" ] || { cat "$work/out"; echo "$1 bytes against a budget of $2: $got, not $3"; exit 1; }
  grep -q "file.bin: $1 bytes (budget $2" "$work/out" || { cat "$work/out"; echo "the line names no size"; exit 1; }
}
check 4096 4096 pass
check 4097 4096 fail
check 999 1000 pass
check 10000 9999 fail
check 0 1 pass
while [ $# -ge 2 ]; do
  [ -f "$1" ] || { echo "no $1"; exit 1; }
  size=$(wc -c <"$1")
  [ "$size" -le "$2" ] || { echo "$1 has $size bytes, over its budget of $2"; exit 1; }
  echo "$(basename "$1"): $size bytes, budget $2"
  shift 2
done
