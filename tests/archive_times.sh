#!/bin/sh
# Every entry of every archive in a folder, unpacked, carries the time
# given: to the second, or in a zip to the two seconds its DOS time holds,
# and there no earlier than 1980, where DOS time starts.
#   archive_times.sh FOLDER TIME
set -eu
folder=$1
when=$2
dos_when=$when
[ "$dos_when" -ge 315532800 ] || dos_when=315532800
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archives=0
for path in "$folder"/*; do
  a=${path##*/}
  archives=$((archives + 1))
  mkdir "$work/$a"
  (cd "$work/$a" && cmake -E tar xf "$path") || { echo "$a does not unpack"; exit 1; }
  entries=0
  for entry in $(cd "$work/$a" && find . -mindepth 1); do
    entries=$((entries + 1))
    at=$(stat -c %Y "$work/$a/$entry")
    case $a in
      *.zip | *.ZIP) [ "$at" -le "$dos_when" ] && [ "$at" -ge $((dos_when - 1)) ] ;;
      *) [ "$at" -eq "$when" ] ;;
    esac || { echo "$a: $entry has the time $at, not the sources' $when"; exit 1; }
  done
  [ "$entries" -gt 0 ] || { echo "$a holds nothing"; exit 1; }
done
[ "$archives" -gt 0 ] || { echo "no archive in $folder"; exit 1; }
