#!/bin/sh
# Two builds of the same sources, in two folders (one named with blanks and
# a letter that is not ASCII) under two umasks, make byte-identical release
# archives; their files are 0644, their programs 0755, owner and group 0,
# and every entry, unpacked, has the sources' time: SOURCE_DATE_EPOCH, the
# commit's, or without git the date the project keeps with its version.
# dist/ holds only the archives.
#   reproducible_archives.sh SOURCE_DIR DATE [TIME]
# TIME, where given, is the time the entries must have.
set -eu
source=$1
date=$2
expected_time=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build() {
  (umask "$2" && cmake -S "$source" -B "$1" -DLOREFIX_TESTS=OFF >"$1.log" 2>&1 &&
    cmake --build "$1" --target dist dist_web -j 4 >>"$1.log" 2>&1) ||
    { cat "$1.log"; echo "the build in $1 fails"; exit 1; }
}
build "$work/one" 022
build "$work/two é (b)" 077
archives="LOREFIX.ZIP lorefix-1.0-dos-windows.zip lorefix-1.0-linux-x86_64.tar.gz lorefix-1.0-web.zip"
# The Debian package, where dpkg-deb makes it.
deb=""
command -v dpkg-deb >/dev/null 2>&1 && deb="lorefix_1.0-1_$(dpkg --print-architecture).deb"
for a in $archives $deb; do
  [ -f "$work/one/dist/$a" ] || { echo "no $a"; exit 1; }
  cmp "$work/one/dist/$a" "$work/two é (b)/dist/$a" || { echo "$a differs between the builds"; exit 1; }
done
# dist/ holds the archives and nothing else.
held=$(LC_ALL=C ls -A "$work/one/dist" | tr '\n' ' ')
[ "$held" = "$archives ${deb:+$deb }" ] || { echo "dist/ holds: $held"; exit 1; }

when=${expected_time:-$(sh "$source/cmake/source_time.sh" "$source" "$date")}
stamp=$(date -u -d "@$when" '+%Y-%m-%d %H:%M')
listing=$(TZ=UTC tar tvzf "$work/one/dist/lorefix-1.0-linux-x86_64.tar.gz" --numeric-owner)
expected="drwxr-xr-x 0/0 0 $stamp lorefix-1.0-linux-x86_64/
-rwxr-xr-x 0/0 SIZE $stamp lorefix-1.0-linux-x86_64/lorefix
-rw-r--r-- 0/0 SIZE $stamp lorefix-1.0-linux-x86_64/lorefix.1"
got=$(printf '%s\n' "$listing" | awk '{ size = ($3 == "0") ? "0" : "SIZE"; print $1, $2, size, $4, $5, $6 }')
[ "$got" = "$expected" ] || { printf 'the Linux archive lists\n%s\n' "$listing"; exit 1; }
if [ -n "$deb" ]; then
  times=$(TZ=UTC dpkg-deb -c "$work/one/dist/$deb" | awk '{ print $2, $4, $5 }' | sort -u)
  [ "$times" = "root/root $stamp" ] || { printf 'the Debian package lists\n%s\n' "$times"; exit 1; }
fi

# The zip's modes, as an unpacker that honours them finds them.
mkdir "$work/unpacked"
(cd "$work/unpacked" && umask 000 && cmake -E tar xf "$work/one/dist/lorefix-1.0-dos-windows.zip")
modes=$(cd "$work/unpacked" && stat -c '%a %n' LOREFIX.COM LOREFIX.EXE LOREFIX.TXT | tr '\n' ' ')
[ "$modes" = "755 LOREFIX.COM 755 LOREFIX.EXE 644 LOREFIX.TXT " ] || { echo "the zip's modes: $modes"; exit 1; }
# Every entry of every archive, unpacked, carries the commit's time: to the
# second in the tar archive, to the two seconds a zip's DOS time holds.
for a in $archives; do
  mkdir "$work/times-$a"
  (cd "$work/times-$a" && cmake -E tar xf "$work/one/dist/$a") || { echo "$a does not unpack"; exit 1; }
  entries=0
  for entry in $(cd "$work/times-$a" && find . -mindepth 1); do
    entries=$((entries + 1))
    at=$(stat -c %Y "$work/times-$a/$entry")
    case $a in
      *.zip | *.ZIP) [ "$at" -le "$when" ] && [ "$at" -ge $((when - 1)) ] ;;
      *) [ "$at" -eq "$when" ] ;;
    esac || { echo "$a: $entry has the time $at, not the sources' $when"; exit 1; }
  done
  [ "$entries" -gt 0 ] || { echo "$a holds nothing"; exit 1; }
done
echo "the archives are the same in both builds, and every entry has the sources' time ($when)"
