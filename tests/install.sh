#!/bin/sh
# cmake --install puts the program, its manual page, the DOS program and the
# page under a prefix.
set -eu
build=$1
dos=$2
web=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/lorefix share/man/man1/lorefix.1; do
  [ -f "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
[ -x "$prefix/bin/lorefix" ] || { echo "bin/lorefix is not executable"; exit 1; }
if [ "$dos" = ON ]; then
  [ -f "$prefix/share/lorefix/LOREFIX.COM" ] || { echo "missing: share/lorefix/LOREFIX.COM"; exit 1; }
fi
if [ "$web" = ON ]; then
  cmp -s "$build/web/lorefix.html" "$prefix/share/lorefix/lorefix.html" ||
    { echo "missing or changed: share/lorefix/lorefix.html"; exit 1; }
fi
"$prefix/bin/lorefix" >/dev/null
echo "installed under a prefix"
