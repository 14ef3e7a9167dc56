#!/bin/sh
# Makes the Debian package with dpkg-deb from the files the build made. Every
# file's mode, owner and time is set here, never taken from the build (its
# umask, its user, its clock), and dpkg-deb sorts what it packs, so two
# builds of the same sources make the same bytes.
#   deb_package.sh SOURCE DATE OUT STAGE VERSION ARCH [MODE PATH FILE]...
# PATH is where FILE goes in the package; a PATH ending in .gz is FILE
# compressed.
set -eu
source=$1
date=$2
out=$3
stage=$4
version=$5
arch=$6
shift 6
when=$(sh "$source/cmake/source_time.sh" "$source" "$date")
rm -rf "$stage"
mkdir -p "$stage/DEBIAN"
while [ $# -ge 3 ]; do
  mkdir -p "$stage/$(dirname "$2")"
  case $2 in
    *.gz) gzip -n -9 -c "$3" >"$stage/$2" ;;
    *) cp "$3" "$stage/$2" ;;
  esac
  chmod "$1" "$stage/$2"
  shift 3
done
# Installed-Size: the files' sizes in KiB, each rounded up, and one for each
# folder, from the sizes alone (not from the blocks this file system gives).
size=$(cd "$stage" && find usr -type f -printf '%s\n' | awk '{ k += int(($1 + 1023) / 1024) } END { print k }')
folders=$(cd "$stage" && find usr -type d | wc -l)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$((size + folders))/" \
  "$source/cmake/debian/control" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
chmod 644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -exec touch -h -d "@$when" {} +
# gzip rather than xz: xz's output can change with the number of threads it
# is given, which is the number of processors.
SOURCE_DATE_EPOCH=$when dpkg-deb --root-owner-group -Zgzip -z9 --build "$stage" "$out.tmp" >/dev/null
mv "$out.tmp" "$out"
rm -rf "$stage"
