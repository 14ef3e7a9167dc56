#!/bin/sh
# The time that the release archives carry, in seconds since 1970:
# SOURCE_DATE_EPOCH where it is set; else the time of the commit built,
# where the sources are a git work tree of their own; else (sources without
# git, as a source archive holds them) the date that the project keeps with
# its version. Two builds of the same sources so get the same time.
#   source_time.sh SOURCE DATE
set -eu
source=$1
date=$2
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
  exit 0
fi
# Not the commit of some work tree that merely holds these sources.
top=$(git -C "$source" rev-parse --show-toplevel 2>/dev/null || true)
if [ -n "$top" ] && [ "$(cd "$top" && pwd -P)" = "$(cd "$source" && pwd -P)" ]; then
  when=$(git -C "$source" log -1 --format=%ct 2>/dev/null || true)
  if [ -n "$when" ]; then
    echo "$when"
    exit 0
  fi
fi
echo "$date"
