#!/bin/sh
# With CI=true a skipped test fails the test command, naming the test and
# its reason; without it the skip stays a skip, its reason on the console.
# A small project of one test that skips and one that passes, run by CTest
# with this project's post-test command.
#   ci_skip.sh SKIP_REASONS
set -u
skip_reasons=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/project"
cat >"$work/project/CMakeLists.txt" <<END
cmake_minimum_required(VERSION 3.25)
project(ci_skip NONE)
enable_testing()
add_test(NAME tool_missing COMMAND sh -c [==[echo 'SKIPPED: no such tool here'; exit 77]==])
set_tests_properties(tool_missing PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME root_only COMMAND sh -c [==[echo 'SKIPPED: this case needs root'; exit 77]==])
set_tests_properties(root_only PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME runs COMMAND true)
file(WRITE \${PROJECT_BINARY_DIR}/CTestCustom.cmake
  "set(CTEST_CUSTOM_POST_TEST [==[sh \\"$skip_reasons\\" \\"\${PROJECT_BINARY_DIR}/Testing/Temporary\\"]==])\\n")
END
cmake -S "$work/project" -B "$work/build" >"$work/configure" 2>&1 ||
  { cat "$work/configure"; echo "the small project does not configure"; exit 1; }
said="Skipped (tool_missing): no such tool here"
for ci in true unset; do
  if [ $ci = true ]; then
    CI=true ctest --test-dir "$work/build" >"$work/console" 2>&1
  else
    env -u CI ctest --test-dir "$work/build" >"$work/console" 2>&1
  fi
  status=$?
  grep -q "^$said$" "$work/console" || { cat "$work/console"; echo "CI $ci: the reason is not on the console"; exit 1; }
  case $ci:$status in
    true:0) cat "$work/console"; echo "with CI=true a skipped test passes the test command"; exit 1 ;;
    true:*) grep -q "^CI=true: every test must run here" "$work/console" ||
      { cat "$work/console"; echo "with CI=true the console does not say why the run fails"; exit 1; } ;;
    unset:0) ;;
    unset:*) cat "$work/console"; echo "without CI a skipped test fails the test command ($status)"; exit 1 ;;
  esac
done
CI=true ctest --test-dir "$work/build" -R '^runs$' >"$work/console" 2>&1 ||
  { cat "$work/console"; echo "with CI=true a run with no skip fails"; exit 1; }
# A case that needs root is no failure in a run that is not root's (CI runs
# as root too), and is one in root's own run.
CI=true ctest --test-dir "$work/build" -R '^(root_only|runs)$' >"$work/console" 2>&1
status=$?
case $(id -u):$status in
  0:0) cat "$work/console"; echo "with CI=true as root a case that needs root may skip"; exit 1 ;;
  0:*) ;;
  *:0) ;;
  *) cat "$work/console"; echo "with CI=true a case that needs root fails a run that is not root's"; exit 1 ;;
esac
echo "with CI=true a skip fails the test command and says which and why; without it the skip stays a skip"
