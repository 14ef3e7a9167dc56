#!/bin/sh
# Makes one release archive with tools/release_archive.cpp, at the time of
# the commit built (or SOURCE_DATE_EPOCH), so that two builds of one commit
# give the same bytes.
#   release_archive.sh TOOL SOURCE zip|tgz OUT [MODE NAME PATH]...
set -eu
tool=$1
source=$2
format=$3
out=$4
shift 4
when=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)}
when=${when:-0}
case $format in
  zip) "$tool" zip "$out" "$when" "$@" ;;
  tgz)
    "$tool" tar "$out.tar" "$when" "$@"
    gzip -n -9 -c "$out.tar" >"$out"
    rm -f "$out.tar"
    ;;
esac
