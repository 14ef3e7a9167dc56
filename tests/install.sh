#!/bin/sh
# cmake --install puts under a prefix the program, stripped as the archive
# holds it, and its manual page, and what the build made for the other
# systems: the DOS and Windows programs, the page and the Node runner with
# the program it runs under share/lorefix, LOREFIX.TXT under
# share/doc/lorefix. The installed Node runner patches a file as lorefix
# does.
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
cmp -s "$prefix/bin/lorefix" "$build/lorefix.stripped" || { echo "bin/lorefix is not the stripped program"; exit 1; }
if [ -f "$prefix/share/lorefix/run_node.js" ] && command -v node >/dev/null 2>&1; then
  mkdir "$prefix/run"
  cp "$build/EXAMPLE.EXE" "$prefix/run/NODE.EXE"
  cp "$build/EXAMPLE.EXE" "$prefix/run/HOST.EXE"
  (cd "$prefix/run" && node ../share/lorefix/run_node.js ../share/lorefix/lorefix.wasm NODE.EXE 123 125 >node.txt &&
    "$prefix/bin/lorefix" HOST.EXE 123 125 >host.txt) || { echo "the installed Node runner fails"; exit 1; }
  cmp -s "$prefix/run/NODE.EXE" "$prefix/run/HOST.EXE" && cmp -s "$prefix/run/node.txt" "$prefix/run/host.txt" ||
    { echo "the installed Node runner patches otherwise than lorefix"; exit 1; }
fi
echo "installed under a prefix: $(echo "$installed" | tr '\n' ' ')"
