#!/bin/sh
# LOREFIX.ZIP, the FreeDOS package, unpacked: FreeDOS's layout under 8.3
# names, an LSM with its Begin3 ... End fields in DOS line ends, the program
# and the manual as built, the sources in SOURCE/LOREFIX/SOURCES.ZIP; and
# the BIN/LOREFIX.COM it holds, run in DOSBox, patches a file as lorefix
# does.
#   freedos_package.sh ZIP LOREFIX.COM LOREFIX.TXT LOREFIX EXAMPLE SOURCE_DIR DOSBOX
set -eu
zip=$1
com=$2
txt=$3
lorefix=$4
example=$5
source=$6
dosbox=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
(cd "$work/c" && cmake -E tar xf "$zip") || { echo "the package does not unpack"; exit 1; }
held=$(cd "$work/c" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
[ "$held" = "APPINFO/LOREFIX.LSM BIN/LOREFIX.COM DOC/LOREFIX/LOREFIX.TXT SOURCE/LOREFIX/SOURCES.ZIP " ] ||
  { echo "the package holds: $held"; exit 1; }
cmp "$work/c/BIN/LOREFIX.COM" "$com" || { echo "BIN/LOREFIX.COM is not the program built"; exit 1; }
cmp "$work/c/DOC/LOREFIX/LOREFIX.TXT" "$txt" || { echo "DOC/LOREFIX/LOREFIX.TXT is not the manual built"; exit 1; }

# The LSM: every line ends in CR LF; Begin3 first, End last, and between
# them the fields FreeDOS's package tools show.
lsm="$work/c/APPINFO/LOREFIX.LSM"
lines=$(wc -l <"$lsm")
[ "$(grep -c "$(printf '\r')\$" "$lsm")" -eq "$lines" ] || { echo "an LSM line does not end in CR LF"; exit 1; }
tr -d '\r' <"$lsm" >"$work/lsm"
[ "$(head -n 1 "$work/lsm")" = Begin3 ] && [ "$(tail -n 1 "$work/lsm")" = End ] ||
  { cat "$work/lsm"; echo "the LSM is not Begin3 ... End"; exit 1; }
field() { sed -n "s/^$1: *//p" "$work/lsm"; }
[ "$(field Title)" = LOREFIX ] || { echo "Title: $(field Title)"; exit 1; }
version=$(sed -n 's/^project(lorefix VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ "$(field Version)" = "$version" ] || { echo "Version: $(field Version), not $version"; exit 1; }
field Entered-date | grep -q '^[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]$' || { echo "Entered-date: $(field Entered-date)"; exit 1; }
for name in Description Keywords Author Maintained-by Platforms Copying-policy; do
  [ -n "$(field "$name")" ] || { echo "the LSM has no $name"; exit 1; }
done

# The sources: the files that build the programs, as they are.
mkdir "$work/sources"
(cd "$work/sources" && cmake -E tar xf "$work/c/SOURCE/LOREFIX/SOURCES.ZIP") || { echo "SOURCES.ZIP does not unpack"; exit 1; }
for file in CMakeLists.txt src/lorefix.cpp src/dos/platform_dos.cpp doc/lorefix-dos.txt cmake/dos.cmake; do
  cmp "$work/sources/$file" "$source/$file" || { echo "SOURCES.ZIP: $file is not the source"; exit 1; }
done

[ -n "$dosbox" ] || { echo "SKIPPED: dosbox is not installed: apt-get install dosbox"; exit 77; }
# The program as a FreeDOS user runs it, from the package's BIN folder, on a
# file dated long before the run (a file dated as its output would be taken
# for the output).
cp "$example" "$work/c/PROGNAME.EXE"
cp "$example" "$work/BUILT.EXE"
touch -d '1 year ago' "$work/c/PROGNAME.EXE"
printf '[cpu]\ncycles=max\n[autoexec]\nmount c "%s"\nc:\nBIN\\LOREFIX.COM PROGNAME.EXE 123 125 > OUT.TXT\nexit\n' \
  "$work/c" >"$work/dosbox.conf"
(cd "$work" && HOME="$work" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 "$dosbox" -conf "$work/dosbox.conf" \
  >"$work/dosbox.log" 2>&1) || { cat "$work/dosbox.log"; echo "DOSBox fails"; exit 1; }
(cd "$work" && "$lorefix" BUILT.EXE 123 125 >built.txt)
cmp "$work/c/PROGNAME.EXE" "$work/BUILT.EXE" || { echo "BIN\\LOREFIX.COM patches otherwise than lorefix"; exit 1; }
cmp "$work/c/OUT.TXT" "$work/built.txt" || { cat "$work/c/OUT.TXT"; echo "BIN\\LOREFIX.COM says otherwise than lorefix"; exit 1; }
echo "the FreeDOS package is laid out as FreeDOS installs it, and its BIN\\LOREFIX.COM patches in DOSBox"
