#!/bin/sh
# On a machine without iconv, LOREFIX.TXT cannot be made, and so neither the
# DOS and Windows archive nor the FreeDOS package, which hold it: configure
# says so of each, and the build makes every other archive instead of
# failing.
#   without_iconv.sh SOURCE_DIR
set -eu
source=$1
# In /tmp, not TMPDIR: make, found on the PATH made below, runs itself
# again by that folder's name, which a blank would cut.
work=$(mktemp -d /tmp/lorefix-without-iconv.XXXXXX)
trap 'rm -rf "$work"' EXIT
# Every program on PATH but iconv, and CMake's own search of the system's
# folders off, so that iconv is nowhere to be found.
mkdir "$work/bin"
old_ifs=$IFS
IFS=:
for dir in $PATH; do
  [ -d "$dir" ] && ln -s "$dir"/* "$work/bin/" 2>/dev/null || true
done
IFS=$old_ifs
rm -f "$work/bin/iconv"
PATH="$work/bin" cmake -S "$source" -B "$work/build" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DLOREFIX_WEB=OFF \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; echo "configure fails without iconv"; exit 1; }
grep -q "^-- LOREFIX.TXT: not built: iconv not found" "$work/configure.log" ||
  { cat "$work/configure.log"; echo "iconv is found, or configure does not say it is not"; exit 1; }
for name in lorefix-1.0-dos-windows.zip LOREFIX.ZIP; do
  grep -q "^-- $name: not built: it needs .*LOREFIX.TXT" "$work/configure.log" ||
    { cat "$work/configure.log"; echo "configure does not say that $name is not built without LOREFIX.TXT"; exit 1; }
done
PATH="$work/bin" cmake --build "$work/build" --target dist -j 4 >"$work/build.log" 2>&1 ||
  { tail -n 20 "$work/build.log"; echo "the build fails without iconv"; exit 1; }
[ -f "$work/build/dist/lorefix-1.0-linux-x86_64.tar.gz" ] || { echo "no Linux archive"; exit 1; }
for name in lorefix-1.0-dos-windows.zip LOREFIX.ZIP; do
  [ ! -e "$work/build/dist/$name" ] || { echo "$name is made without LOREFIX.TXT"; exit 1; }
done
echo "without iconv configure says what is not built, and the build makes the rest"
