#!/bin/sh
# The manual page renders with no warning from man or troff.
command -v man >/dev/null 2>&1 || { echo "man is not installed: apt-get install man-db"; exit 77; }
warnings=$(MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null) || { echo "man failed"; exit 1; }
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
echo "renders cleanly"
