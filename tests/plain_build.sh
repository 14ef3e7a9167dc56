#!/bin/sh
# A user who only wants the program needs CMake and a C++ compiler: without
# GoogleTest (hidden here) the plain build still configures and builds, as a
# Release build, and says how to get the tests; insisting on the tests then
# fails at configure.
#   plain_build.sh SOURCE_DIR
set -eu
source=$1
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
off="-DLOREFIX_DOS=OFF -DLOREFIX_WINDOWS=OFF -DLOREFIX_WEB=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"
# shellcheck disable=SC2086
cmake -S "$source" -B "$build/plain" $off >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; echo "the plain build does not configure"; exit 1; }
grep -q "GoogleTest not found: the tests are not built (apt-get install libgtest-dev)" "$build/configure.log" ||
  { echo "no word on how to get the tests"; exit 1; }
grep -q "^CMAKE_BUILD_TYPE:STRING=Release$" "$build/plain/CMakeCache.txt" ||
  { echo "an unset build type is not Release"; exit 1; }
cmake --build "$build/plain" --target lorefix >/dev/null || { echo "the plain build fails"; exit 1; }
[ -x "$build/plain/lorefix" ] || { echo "no lorefix"; exit 1; }
# shellcheck disable=SC2086
if cmake -S "$source" -B "$build/tests" $off -DLOREFIX_TESTS=ON >/dev/null 2>&1; then
  echo "LOREFIX_TESTS=ON configures without GoogleTest"; exit 1
fi
# With everything the machine has (GoogleTest, Node and npm among them), the
# build still never runs npm: only the page tests' fixture does. Make lists
# every command a build would run.
cmake -S "$source" -B "$build/full" -G "Unix Makefiles" -DLOREFIX_DOS=OFF -DLOREFIX_WINDOWS=OFF \
  >"$build/full.log" 2>&1 || { cat "$build/full.log"; echo "the full build does not configure"; exit 1; }
# (A dry run does not make what it lists, so later steps miss their inputs:
# -k lists them all the same.)
cmake --build "$build/full" -- -n -k >"$build/commands" 2>&1 || true
grep -q "lorefix.wasm" "$build/commands" || { echo "the dry run lists no commands"; exit 1; }
if grep -q "npm" "$build/commands"; then
  grep "npm" "$build/commands" | head -n 3
  echo "the build would run npm"
  exit 1
fi
echo "builds with a compiler alone, and never runs npm"
