#!/bin/sh
# The page's budget is kept on lorefix.html itself, the page as built with
# the program inlined: a page that the build makes over its budget fails the
# build, however small the template it is made from. The test pads the
# template of a copy of the sources past what the budget leaves.
#   page_budget.sh SOURCE_DIR
set -eu
source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy="$work/sources"
mkdir "$copy"
for item in CMakeLists.txt cmake src doc tools; do
  cp -R "$source/$item" "$copy/"
done
# 8,000 bytes more: the page goes over 64 KiB, the template stays far under.
{
  printf '<!--'
  head -c 8000 /dev/zero | tr '\0' 'x'
  printf -- '-->\n'
} >>"$copy/src/web/page.html"
cmake -S "$copy" -B "$work/build" -DLOREFIX_DOS=OFF -DLOREFIX_WINDOWS=OFF >"$work/log" 2>&1 ||
  { cat "$work/log"; echo "the copy does not configure"; exit 1; }
grep -q -- "-- lorefix.wasm and lorefix.html: built" "$work/log" ||
  { echo "SKIPPED: no lorefix.html here (apt-get install clang lld)"; exit 77; }
if cmake --build "$work/build" --target lorefix_web >"$work/log" 2>&1; then
  tail -n 5 "$work/log"
  echo "a page over its budget builds"
  exit 1
fi
grep -q "lorefix.html is over its budget of 65536 bytes" "$work/log" ||
  { tail -n 20 "$work/log"; echo "the build fails, but not for the page's budget"; exit 1; }
echo "a page over its budget fails the build"
