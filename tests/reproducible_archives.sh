#!/bin/sh
# Two builds of the same sources, the test command's own and the shared copy
# (tests/release_copy.sh: another folder, named with blanks, a letter that
# is not ASCII and a [, another umask, no git, no tests), make byte-identical
# release archives: dist/ holds the same files in both, every one of them an
# archive. Their files are 0644, their programs 0755, owner and group 0, and
# every entry, unpacked, has the sources' time: SOURCE_DATE_EPOCH, the
# commit's, or without git the date the project keeps with its version.
#   reproducible_archives.sh SOURCE_DIR DATE BUILD_DIR COPY_WHERE
set -eu
source=$1
date=$2
dist=$3/dist
copy_dist="$4/a work tree/lorefix sources é (b) [c]/build/dist"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
when=$(sh "$source/cmake/source_time.sh" "$source" "$date")
[ "$(cat "$4/time")" = "$when" ] || { echo "the copy was packed for $(cat "$4/time"), not $when"; exit 1; }

held=$(LC_ALL=C ls -A "$dist" | tr '\n' ' ')
copied=$(LC_ALL=C ls -A "$copy_dist" | tr '\n' ' ')
[ -n "$held" ] || { echo "dist/ is empty"; exit 1; }
[ "$held" = "$copied" ] || { echo "dist/ holds $held here, $copied in the copy"; exit 1; }
for a in $held; do
  cmake -E tar tf "$dist/$a" >/dev/null 2>&1 || { echo "dist/ holds $a, which is no archive"; exit 1; }
  cmp -s "$dist/$a" "$copy_dist/$a" && continue
  # What differs, entry by entry where the entries differ.
  (cd "$work" && cmake -E tar tvf "$dist/$a" >here && cmake -E tar tvf "$copy_dist/$a" >copy)
  if ! entries=$(cd "$work" && diff here copy); then
    printf '%s differs between the builds: its entries here (<) and in the copy (>):\n%s\n' "$a" "$entries"
  else
    echo "$a differs between the builds, not in its entries' names, sizes or times (the test command's own packed before the last commit? build it again)"
  fi
  exit 1
done

stamp=$(date -u -d "@$when" '+%Y-%m-%d %H:%M')
listing=$(TZ=UTC tar tvzf "$dist/lorefix-1.0-linux-x86_64.tar.gz" --numeric-owner)
expected="drwxr-xr-x 0/0 0 $stamp lorefix-1.0-linux-x86_64/
-rwxr-xr-x 0/0 SIZE $stamp lorefix-1.0-linux-x86_64/lorefix
-rw-r--r-- 0/0 SIZE $stamp lorefix-1.0-linux-x86_64/lorefix.1"
got=$(printf '%s\n' "$listing" | awk '{ size = ($3 == "0") ? "0" : "SIZE"; print $1, $2, size, $4, $5, $6 }')
[ "$got" = "$expected" ] || { printf 'the Linux archive lists\n%s\n' "$listing"; exit 1; }

# The zip's modes, as an unpacker that honours them finds them.
mkdir "$work/unpacked"
(cd "$work/unpacked" && umask 000 && cmake -E tar xf "$dist/lorefix-1.0-dos-windows.zip")
modes=$(cd "$work/unpacked" && stat -c '%a %n' LOREFIX.COM LOREFIX.EXE LOREFIX.TXT | tr '\n' ' ')
[ "$modes" = "755 LOREFIX.COM 755 LOREFIX.EXE 644 LOREFIX.TXT " ] || { echo "the zip's modes: $modes"; exit 1; }
sh "$source/tests/archive_times.sh" "$dist" "$when"
echo "the archives are the same in both builds, and every entry has the sources' time ($when)"
