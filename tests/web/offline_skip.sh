#!/bin/sh
# Where the loopback is down (a network namespace of its own), the page test
# says it is skipped and why, and CTest's post-test command shows that reason
# on the console.
#   offline_skip.sh NODE PAGE_TEST SKIP_REASONS   (with the page test's environment)
set -u
node=$1
page_test=$2
skip_reasons=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

unshare -rn true 2>/dev/null ||
  { echo "SKIPPED: this kernel gives no network namespace to this user (unshare -rn)"; exit 77; }
unshare -rn "$node" "$page_test" chromium >"$work/out" 2>&1
status=$?
[ "$status" -eq 77 ] || { cat "$work/out"; echo "with the loopback down the page test ends with $status"; exit 1; }
# Without its browser or puppeteer-core the page test skips before it looks.
if ! grep -q "^SKIPPED: the loopback" "$work/out" && grep -q "^SKIPPED: " "$work/out"; then
  echo "SKIPPED: the page test skips here in any case: $(grep "^SKIPPED: " "$work/out" | sed 's/^SKIPPED: //')"
  exit 77
fi
grep -q "^SKIPPED: the loopback address 127.0.0.1 cannot be reached" "$work/out" ||
  { cat "$work/out"; echo "no reason given"; exit 1; }

# A project of one test that skips for that reason, run by CTest with this
# project's post-test command: the reason reaches the console.
mkdir "$work/project"
reason=$(grep "^SKIPPED: " "$work/out")
cat >"$work/project/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(offline NONE)
enable_testing()
add_test(NAME page COMMAND sh -c [==[echo '$reason'; exit 77]==])
set_tests_properties(page PROPERTIES SKIP_RETURN_CODE 77)
file(WRITE \${PROJECT_BINARY_DIR}/CTestCustom.cmake
  "set(CTEST_CUSTOM_POST_TEST [==[sh \\"$skip_reasons\\" \\"\${PROJECT_BINARY_DIR}/Testing/Temporary\\"]==])\\n")
END
(cmake -S "$work/project" -B "$work/build" >/dev/null && env -u CI ctest --test-dir "$work/build") >"$work/console" 2>&1 ||
  { cat "$work/console"; echo "the small project does not run"; exit 1; }
grep -q "^Skipped (page): the loopback address 127.0.0.1 cannot be reached" "$work/console" ||
  { cat "$work/console"; echo "the reason does not reach the console"; exit 1; }
echo "skipped with its reason on the console where the loopback is down"
