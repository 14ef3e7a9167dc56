#!/bin/sh
# The page tests' module install, with a stand-in npm that records its calls:
# node_modules from an older lock file are installed again, the same lock
# file installs nothing, and a failed install is tried again on the next run.
#   install_modules_test.sh INSTALL_MODULES_SH
set -eu
install=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/source" "$work/modules"
cat >"$work/bin/npm" <<'END'
#!/bin/sh
echo "$*" >>"$CALLS"
[ -z "${NPM_FAILS:-}" ] || { echo "npm error code ENETUNREACH"; exit 1; }
mkdir -p node_modules && cp package-lock.json node_modules/.package-lock.json
END
chmod +x "$work/bin/npm"
export CALLS="$work/calls"
: >"$CALLS"
calls() { wc -l <"$CALLS" | tr -d ' '; }
run() { PATH="$work/bin:$PATH" sh "$install" npm "$work/source" "$work/modules" >"$work/said"; }

echo '{"name":"t"}' >"$work/source/package.json"
echo '{"lockfileVersion":3,"v":2}' >"$work/source/package-lock.json"
# What an older lock file left.
mkdir "$work/modules/node_modules"
echo '{"lockfileVersion":3,"v":1}' >"$work/modules/package-lock.json"
cp "$work/modules/package-lock.json" "$work/modules/node_modules/.package-lock.json"

run
[ "$(calls)" = 1 ] || { cat "$CALLS"; echo "an older lock file's modules are not installed again"; exit 1; }
grep -q "^ci " "$CALLS" || { cat "$CALLS"; echo "not npm ci"; exit 1; }
cmp -s "$work/source/package-lock.json" "$work/modules/package-lock.json" || { echo "the new lock file is not kept"; exit 1; }
run
[ "$(calls)" = 1 ] || { cat "$CALLS"; echo "the same lock file installs again"; exit 1; }

# A failed install says so and is tried again on the next run.
echo '{"lockfileVersion":3,"v":3}' >"$work/source/package-lock.json"
NPM_FAILS=1 run
grep -q "the page tests will be skipped" "$work/said" || { cat "$work/said"; echo "a failed install says nothing"; exit 1; }
grep -qx "npm could not fetch puppeteer-core (npm error code ENETUNREACH)" "$work/modules/why" ||
  { echo "a failed install keeps no reason for the page tests"; exit 1; }
run
[ "$(calls)" = 3 ] || { cat "$CALLS"; echo "a failed install is not tried again"; exit 1; }
[ ! -e "$work/modules/why" ] || { echo "an install keeps the reason of the one that failed before it"; exit 1; }
echo "installs again for a new lock file, and only then"
