#!/bin/sh
# The sources as a source archive holds them, with no git: the release
# archives are made and carry the date the project keeps with its version,
# or SOURCE_DATE_EPOCH where it is set; never the time of some other work
# tree the sources happen to lie in, nor 1970 (which a zip cannot hold).
#   without_git.sh SOURCE_DIR DATE
set -eu
source=$1
date=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
outer="$work/a work tree"
mkdir "$outer"
# A work tree around the copy, with a commit of its own at another time.
if command -v git >/dev/null 2>&1; then
  (cd "$outer" && git init -q && echo other >OTHER &&
    git add OTHER && GIT_AUTHOR_DATE=@1000000000 GIT_COMMITTER_DATE=@1000000000 \
      git -c user.name=t -c user.email=t@t commit -q -m other) ||
    { echo "cannot make the outer work tree"; exit 1; }
fi
copy="$outer/lorefix sources"
mkdir "$copy"
for item in CMakeLists.txt CMakePresets.json README.md cmake src tests doc tools; do
  cp -R "$source/$item" "$copy/"
done
unset SOURCE_DATE_EPOCH
sh "$source/tests/reproducible_archives.sh" "$copy" "$date" "$date"
SOURCE_DATE_EPOCH=1500000000 sh "$source/tests/reproducible_archives.sh" "$copy" "$date" 1500000000
