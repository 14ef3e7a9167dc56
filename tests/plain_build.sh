#!/bin/sh
# What a user who only wants the program meets: the run command's build
# makes the programs and no test, and configure says what became of every
# part and every archive; the run command exactly as the README gives it
# builds and lists the example file; without GoogleTest (hidden here) the
# build still configures and builds, as a Release build, and AUTO says how
# to get the tests, while insisting on them fails at configure; the test
# command builds in a folder of its own and leaves the run command's build
# as it was; and no build ever runs npm.
#   plain_build.sh SOURCE_DIR COPY_WHERE
set -eu
source=$1
where=$2
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
off="-DLOREFIX_DOS=OFF -DLOREFIX_WINDOWS=OFF -DLOREFIX_WEB=OFF"

# The run command's configure, with every part the machine has: no test is
# made, and each part says what became of it.
cmake -S "$source" -B "$build/run" -G "Unix Makefiles" >"$build/run.log" 2>&1 ||
  { cat "$build/run.log"; echo "the run command's build does not configure"; exit 1; }
for part in "lorefix: built" "EXAMPLE.EXE: built" "the tests: off"; do
  grep -q -- "-- $part" "$build/run.log" || { cat "$build/run.log"; echo "configure does not say \"$part\""; exit 1; }
done
# Every other part says what became of it, and where what it needs is on
# this machine, that it is built.
have() { command -v "$1" >/dev/null 2>&1; }
dos=no; txt=no; exe=no; web=no
g++ -m16 -march=i386 -ffreestanding -x c++ -c /dev/null -o /dev/null 2>/dev/null && dos=yes
[ $dos = yes ] && have iconv && txt=yes
have x86_64-w64-mingw32-g++ && exe=yes
have clang && have wasm-ld && clang --target=wasm32 -ffreestanding -x c -c /dev/null -o /dev/null 2>/dev/null && web=yes
zip=no; [ $dos = yes ] && [ $txt = yes ] && [ $exe = yes ] && zip=yes
deb=no; have dpkg-deb && deb=yes
arch=$(dpkg --print-architecture 2>/dev/null || echo amd64)
for part in "LOREFIX.COM:$dos" "LOREFIX.TXT:$txt" "lorefix.exe:$exe" "lorefix.wasm and lorefix.html:$web" \
  "lorefix-1.0-linux-x86_64.tar.gz:yes" "lorefix-1.0-dos-windows.zip:$zip" "lorefix-1.0-web.zip:$web" \
  "LOREFIX.ZIP:$txt" "lorefix_1.0-1_$arch.deb:$deb"; do
  name=${part%:*}
  line=$(grep -- "^-- $name: " "$build/run.log" || true)
  [ -n "$line" ] || { cat "$build/run.log"; echo "configure says nothing of $name"; exit 1; }
  if [ "${part##*:}" = yes ] && [ "$line" != "-- $name: built" ]; then
    echo "configure says \"$line\", where what $name needs is here"; exit 1
  fi
done
ctest --test-dir "$build/run" -N | grep -q "^Total Tests: 0$" ||
  { echo "the run command's build has tests"; exit 1; }
cmake --build "$build/run" -- -n -k >"$build/run.commands" 2>&1 || true
grep -q "lorefix" "$build/run.commands" || { echo "the dry run lists no commands"; exit 1; }
if grep -qi "gtest\|_test\.cpp\|inject" "$build/run.commands"; then
  grep -i "gtest\|_test\.cpp\|inject" "$build/run.commands" | head -n 3
  echo "the run command would build a test program"
  exit 1
fi

# shellcheck disable=SC2086
cmake -S "$source" -B "$build/plain" $off -DLOREFIX_TESTS=AUTO -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; echo "the plain build does not configure"; exit 1; }
grep -q "GoogleTest not found: the tests are not built (apt-get install libgtest-dev)" "$build/configure.log" ||
  { echo "no word on how to get the tests"; exit 1; }
# With the parts off, configure still says what became of each, and of each
# archive that holds them.
for part in "LOREFIX.COM: off" "LOREFIX.TXT: off" "lorefix.exe: off" "lorefix-1.0-dos-windows.zip: not built" \
  "LOREFIX.ZIP: not built" "lorefix-1.0-web.zip: not built"; do
  grep -q "^-- $part" "$build/configure.log" || { cat "$build/configure.log"; echo "configure does not say \"$part\""; exit 1; }
done
grep -q "^CMAKE_BUILD_TYPE:STRING=Release$" "$build/plain/CMakeCache.txt" ||
  { echo "an unset build type is not Release"; exit 1; }
cmake --build "$build/plain" --target lorefix >/dev/null || { echo "the plain build fails"; exit 1; }
[ -x "$build/plain/lorefix" ] || { echo "no lorefix"; exit 1; }
# shellcheck disable=SC2086
if cmake -S "$source" -B "$build/tests" $off -DLOREFIX_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >/dev/null 2>&1; then
  echo "LOREFIX_TESTS=ON configures without GoogleTest"; exit 1
fi

# The run command, exactly as the README gives it, in the copy of the
# sources that the archive tests share (tests/release_copy.sh), which holds
# no file of the user's: it builds, lists the example file the build made,
# and ends with 0.
copy="$where/a work tree/lorefix sources é (b) [c]"
run=$(sed -n 's/^    \(cmake -B build .*\)$/\1/p' "$source/README.md" | head -n 1)
[ -n "$run" ] || { echo "the README gives no run command"; exit 1; }
[ "$(cat "$where/run-command")" = "$run" ] || { echo "the copy was built with $(cat "$where/run-command"), not $run"; exit 1; }
listing=$(printf 'Current delimeters: \256\256\256\256\256\256\256\256\257\257\257\257\257\257\257\257')
grep -a -q "$listing" "$where/first-run.log" && grep -a -q "Usage: LOREFIX PROGNAME.EXE START END" "$where/first-run.log" ||
  { cat "$where/first-run.log"; echo "the README's run command does not list the example file"; exit 1; }

# The test command's preset in that copy: the run command's build/ is left
# byte for byte as it was.
(cd "$copy" && find build -type f -exec cksum {} + | sort) >"$build/before"
# shellcheck disable=SC2086
(cd "$copy" && cmake --preset default $off >/dev/null 2>&1 && cmake --build --preset default --target lorefix >/dev/null 2>&1) ||
  { echo "the test command's preset does not configure and build"; exit 1; }
(cd "$copy" && find build -type f -exec cksum {} + | sort) >"$build/after"
cmp -s "$build/before" "$build/after" ||
  { diff "$build/before" "$build/after" | head -n 5; echo "the test command changed the run command's build"; exit 1; }

# With everything the machine has (GoogleTest, Node and npm among them), the
# build still never runs npm: only the page tests' fixture does. Make lists
# every command a build would run.
cmake -S "$source" -B "$build/full" -G "Unix Makefiles" -DLOREFIX_DOS=OFF -DLOREFIX_WINDOWS=OFF -DLOREFIX_TESTS=ON \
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
echo "the run command builds no test, the test command leaves its build alone, no build runs npm"
