#!/bin/sh
# Fetches what the page tests need (puppeteer-core, from the lock file) into
# MODULES, once: a run finds it there from then on. The build never does
# this; the page tests' fixture does, when they are run. Without a network
# it gives up within seconds, says in one line that the page tests will be
# skipped, and tries again on the next run; that line is kept in MODULES/why,
# which the page tests give as their reason.
#   install_modules.sh NPM SOURCE MODULES
set -u
npm=$1
source=$2
modules=$3
mkdir -p "$modules"
rm -f "$modules/why"
if cmp -s "$source/package-lock.json" "$modules/package-lock.json" &&
  [ -f "$modules/node_modules/.package-lock.json" ]; then
  echo "puppeteer-core is installed"
  exit 0
fi
rm -f "$modules/package-lock.json"
cp "$source/package.json" "$modules/package.json"
cp "$source/package-lock.json" "$modules/package-lock.json.new"
cd "$modules" || exit 1
mv package-lock.json.new package-lock.json
if NPM_CONFIG_UPDATE_NOTIFIER=false "$npm" ci --no-audit --no-fund --loglevel=error \
  --fetch-retries=0 --fetch-timeout=10000 >npm.log 2>&1; then
  echo "puppeteer-core installed from the lock file"
  exit 0
fi
rm -f package-lock.json
echo "npm could not fetch puppeteer-core ($(grep -m1 'npm error code' npm.log || tail -n1 npm.log))" >why
echo "$(cat why): the page tests will be skipped"
exit 0
