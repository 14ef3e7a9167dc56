#!/bin/sh
# cmake --install puts under a prefix the program and its manual page, and
# what the build made for the other systems: the DOS and Windows programs
# and the page under share/lorefix, LOREFIX.TXT under share/doc/lorefix.
#   install.sh BUILD_DIR FILE...   (each FILE: a path under the prefix that the build made)
set -eu
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/lorefix share/man/man1/lorefix.1 "$@"; do
  [ -f "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
expected=$(printf '%s\n' bin/lorefix share/man/man1/lorefix.1 "$@" | sort)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$expected" = "$installed" ] || { printf 'installed:\n%s\nexpected:\n%s\n' "$installed" "$expected"; exit 1; }
for program in bin/lorefix share/lorefix/lorefix.exe share/lorefix/LOREFIX.COM; do
  [ ! -f "$prefix/$program" ] || [ -x "$prefix/$program" ] || { echo "$program is not executable"; exit 1; }
done
[ ! -f "$prefix/share/lorefix/lorefix.html" ] || cmp -s "$build/web/lorefix.html" "$prefix/share/lorefix/lorefix.html" ||
  { echo "changed: share/lorefix/lorefix.html"; exit 1; }
"$prefix/bin/lorefix" >/dev/null
echo "installed under a prefix: $(echo "$installed" | tr '\n' ' ')"
