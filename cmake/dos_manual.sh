#!/bin/sh
# LOREFIX.TXT, the manual for DOS and Windows users, from its UTF-8 source:
# code page 437 and CR LF line ends, so that TYPE and MORE show it. A
# character that code page 437 lacks fails the build.
#   dos_manual.sh SOURCE.txt OUT.TXT
set -eu
iconv -f UTF-8 -t CP437 "$1" | sed 's/$/\r/' > "$2.tmp"
mv "$2.tmp" "$2"
