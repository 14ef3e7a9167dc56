#!/bin/sh
# The manual page as plain text for DOS: code page 437, CR LF line ends, so
# that TYPE and MORE show it.
#   dos_manual.sh MANUAL.1 OUT.TXT
set -eu
groff -mandoc -Tutf8 -P-cbou -rLL=76n -rLT=76n "$1" |
  iconv -f UTF-8 -t CP437//TRANSLIT |
  sed 's/$/\r/' > "$2.tmp"
mv "$2.tmp" "$2"
