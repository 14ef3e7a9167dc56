#!/bin/sh
# The one build of the sources that the archive and plain-build tests share:
# a copy of the sources as a source archive holds them, with no git, in a
# folder named with blanks, a letter that is not ASCII and a [ that a
# pattern would take for the start of a set of letters, inside a work
# tree with a commit of its own at another time; built with the README's
# run command, exactly as the README gives it, under another umask than the
# test command's. Its release archives are kept three times over, packed
# again from the same build (packing alone reruns):
#   dist-date/   without SOURCE_DATE_EPOCH: the date kept with the version;
#   dist-epoch/  with SOURCE_DATE_EPOCH=1500000000;
#   build/dist/  with the time the test command's own archives carry, for
#                reproducible_archives to compare them byte for byte.
# first-run.log is the run command's console.
#   release_copy.sh SOURCE_DIR DATE WHERE
set -eu
source=$1
date=$2
where=$3
rm -rf "$where"
outer="$where/a work tree"
mkdir -p "$outer"
if command -v git >/dev/null 2>&1; then
  (cd "$outer" && git init -q && echo other >OTHER &&
    git add OTHER && GIT_AUTHOR_DATE=@1000000000 GIT_COMMITTER_DATE=@1000000000 \
      git -c user.name=t -c user.email=t@t commit -q -m other) ||
    { echo "cannot make the outer work tree"; exit 1; }
fi
copy="$outer/lorefix sources é (b) [c]"
mkdir "$copy"
for item in CMakeLists.txt CMakePresets.json README.md cmake src tests doc tools; do
  cp -R "$source/$item" "$copy/"
done
run=$(sed -n 's/^    \(cmake -B build .*\)$/\1/p' "$source/README.md" | head -n 1)
[ -n "$run" ] || { echo "the README gives no run command"; exit 1; }
echo "$run" >"$where/run-command"
# The time the test command's archives carry, taken before it is unset.
when=$(sh "$source/cmake/source_time.sh" "$source" "$date")
unset SOURCE_DATE_EPOCH
case $(umask) in
  *77) mask=022 ;;
  *) mask=077 ;;
esac
(cd "$copy" && umask $mask && sh -c "$run") >"$where/first-run.log" 2>&1 ||
  { cat "$where/first-run.log"; echo "the README's run command fails in the copy: $run"; exit 1; }
# Packed again: the archives' folder emptied, and the build run once more.
pack() {
  rm -rf "$copy/build/dist"/* "$copy/build/dist"/.[!.]* 2>/dev/null || true
  (cd "$copy" && umask $mask && cmake --build build >"$where/pack.log" 2>&1) ||
    { cat "$where/pack.log"; echo "packing again fails"; exit 1; }
}
cp -R "$copy/build/dist" "$where/dist-date"
SOURCE_DATE_EPOCH=1500000000 pack
cp -R "$copy/build/dist" "$where/dist-epoch"
SOURCE_DATE_EPOCH=$when pack
echo "$when" >"$where/time"
echo "the copy is built under umask $mask, its archives packed three times: $where"
