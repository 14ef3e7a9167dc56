#!/bin/sh
# The sources as a source archive holds them, with no git (the shared copy,
# tests/release_copy.sh, inside a work tree with a commit of its own at
# another time): the release archives are made and carry the date the
# project keeps with its version, or SOURCE_DATE_EPOCH where it is set;
# never the time of some other work tree the sources happen to lie in, nor
# 1970 (which a zip cannot hold).
#   without_git.sh DATE COPY_WHERE SOURCE_DIR
set -eu
date=$1
where=$2
source=$3
sh "$source/tests/archive_times.sh" "$where/dist-date" "$date"
sh "$source/tests/archive_times.sh" "$where/dist-epoch" 1500000000
[ "$(LC_ALL=C ls -A "$where/dist-date")" = "$(LC_ALL=C ls -A "$where/dist-epoch")" ] ||
  { echo "the copy packs other archives with SOURCE_DATE_EPOCH"; exit 1; }
echo "without git the archives carry the date kept with the version ($date), or SOURCE_DATE_EPOCH"
