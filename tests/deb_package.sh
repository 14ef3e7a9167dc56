#!/bin/sh
# The Debian package, as Debian's tools and a user meet it.
#   deb_package.sh lint DEB
# lintian finds no error in it (a warning, such as that it closes no bug of
# Debian's, is let pass).
#   deb_package.sh install DEB LOREFIX EXAMPLE
# As root: it installs with dpkg, lorefix and man lorefix work from PATH, the
# Node runner it installs patches a file as lorefix does, and it removes
# cleanly (removed, not purged), leaving none of its files or folders
# behind. Elsewhere it is
# skipped: only root may install a package.
set -eu
mode=$1
deb=$2
[ -f "$deb" ] || { echo "no package: $deb"; exit 1; }

if [ "$mode" = lint ]; then
  command -v lintian >/dev/null 2>&1 || { echo "SKIPPED: lintian is not installed: apt-get install lintian"; exit 77; }
  # lintian says it is run as root, on its standard error; what it finds is
  # on its standard output.
  # (It unpacks under TMPDIR, and loses its own files in a folder whose
  # name is not ASCII: it is given /tmp.)
  said=$(mktemp /tmp/lorefix-lintian.XXXXXX)
  found=$(TMPDIR=/tmp lintian --fail-on none "$deb" 2>"$said") ||
    { cat "$said"; rm -f "$said"; echo "lintian failed"; exit 1; }
  rm -f "$said"
  printf '%s\n' "$found"
  if printf '%s\n' "$found" | grep -q '^E: '; then
    echo "lintian finds errors in the package"
    exit 1
  fi
  echo "lintian finds no error"
  exit 0
fi

lorefix=$3
example=$4
[ "$(id -u)" = 0 ] || { echo "SKIPPED: installing the Debian package needs root (the tests run as $(id -un))"; exit 77; }
# The package is the machine's, and dpkg takes one at a time: a test run
# beside another on the same machine waits here for the other's package
# test and README commands (tests/readme_commands.sh takes the same lock).
lock=/run/lock
[ -d "$lock" ] || lock=/tmp
if command -v flock >/dev/null 2>&1; then
  exec 9>>"$lock/lorefix-package-test.lock"
  flock 9
fi
if dpkg-query -W -f '${Status}' lorefix 2>/dev/null | grep -q installed; then
  echo "SKIPPED: a lorefix package is installed already: the test would replace it"
  exit 77
fi
for path in /usr/bin/lorefix /usr/share/lorefix /usr/share/doc/lorefix; do
  [ ! -e "$path" ] || { echo "SKIPPED: $path is there already, from no package: the test would replace it"; exit 77; }
done
work=$(mktemp -d)
trap 'dpkg --purge lorefix >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
dpkg-deb -c "$deb" | awk '{ print substr($6, 2) }' | sed 's|/$||' | grep -v '^$' >"$work/held"
dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; echo "dpkg -i fails"; exit 1; }

# lorefix from PATH, in a folder of the user's, patches as the build's does.
[ "$(command -v lorefix)" = /usr/bin/lorefix ] || { echo "lorefix on PATH is $(command -v lorefix)"; exit 1; }
cp "$example" "$work/PROGNAME.EXE"
cp "$example" "$work/BUILT.EXE"
(cd "$work" && lorefix PROGNAME.EXE 123 125 >out.txt) || { echo "lorefix from PATH fails"; exit 1; }
(cd "$work" && "$lorefix" BUILT.EXE 123 125 >built.txt)
cmp "$work/PROGNAME.EXE" "$work/BUILT.EXE" || { echo "the installed lorefix patches otherwise"; exit 1; }
cmp "$work/out.txt" "$work/built.txt" || { echo "the installed lorefix says otherwise"; exit 1; }
grep -a -q "New delimeters: {{{{{{{{}}}}}}}}" "$work/out.txt" || { cat "$work/out.txt"; echo "not patched"; exit 1; }

if command -v man >/dev/null 2>&1; then
  page=$(man -w lorefix 2>/dev/null || true)
  [ "$page" = /usr/share/man/man1/lorefix.1.gz ] || { echo "man -w lorefix finds \"$page\""; exit 1; }
  MANWIDTH=80 man lorefix 2>/dev/null | grep -q "set the hypertext link delimiters" ||
    { echo "man lorefix does not show the page"; exit 1; }
fi
if command -v node >/dev/null 2>&1 && [ -f /usr/share/lorefix/run_node.js ]; then
  cp "$example" "$work/NODE.EXE"
  (cd "$work" && node /usr/share/lorefix/run_node.js /usr/share/lorefix/lorefix.wasm NODE.EXE 123 125 >node.txt) ||
    { echo "the installed Node runner fails"; exit 1; }
  cmp "$work/NODE.EXE" "$work/BUILT.EXE" || { echo "the installed Node runner patches otherwise"; exit 1; }
fi

# Removed, not purged, as the README removes it: the package keeps no
# configuration file, so that leaves nothing either.
dpkg --remove lorefix >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; echo "dpkg --remove fails"; exit 1; }
status=$(dpkg-query -W -f '${db:Status-Abbrev}' lorefix 2>/dev/null || true)
case $status in "" | un*) ;; *) echo "after the removal dpkg says: $status"; exit 1 ;; esac
# Of what the package held, nothing is left but the folders others share.
left=$(while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  case $path in /usr | /usr/bin | /usr/share | /usr/share/doc | /usr/share/man | /usr/share/man/man1 | \
    /usr/share/lintian | /usr/share/lintian/overrides) continue ;; esac
  echo "$path"
done <"$work/held")
[ -z "$left" ] || { printf 'left behind:\n%s\n' "$left"; exit 1; }
command -v lorefix >/dev/null 2>&1 && { echo "lorefix is still on PATH"; exit 1; }
echo "installed, ran from PATH (lorefix, man lorefix, the Node runner), and removed leaving nothing"
