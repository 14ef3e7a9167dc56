#!/bin/sh
# The manual page renders with no warning from man or troff, and mandoc's
# lint finds nothing in it, not even a point of style. Rendered in a locale
# that is there on every machine: man stops with a warning of its own where
# the user's is not installed.
command -v man >/dev/null 2>&1 || { echo "SKIPPED: man is not installed: apt-get install man-db"; exit 77; }
command -v mandoc >/dev/null 2>&1 || { echo "SKIPPED: mandoc is not installed: apt-get install mandoc"; exit 77; }
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null) || { echo "man failed"; exit 1; }
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
# Cross references are looked up in no manual database, so that what this
# machine has installed does not count: each is then "not found", and only
# that note is let pass.
lint=$(LC_ALL=C.UTF-8 MANPATH=/nonexistent mandoc -T lint -W style "$1" 2>&1 | grep -v ': STYLE: referenced manual not found: Xr ')
[ -z "$lint" ] || { echo "$lint"; exit 1; }
echo "renders cleanly, and mandoc -T lint finds nothing"
