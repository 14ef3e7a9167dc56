#!/bin/sh
# Makes one release archive with tools/release_archive.cpp, at the time of
# the sources built (cmake/source_time.sh), so that two builds of the same
# sources give the same bytes.
#   release_archive.sh TOOL SOURCE DATE zip|tgz OUT [MODE NAME PATH]...
set -eu
tool=$1
source=$2
date=$3
format=$4
out=$5
shift 5
when=$(sh "$source/cmake/source_time.sh" "$source" "$date")
case $format in
  zip) "$tool" zip "$out" "$when" "$@" ;;
  tgz)
    "$tool" tar "$out.tar" "$when" "$@"
    gzip -n -9 -c "$out.tar" >"$out"
    rm -f "$out.tar"
    ;;
esac
