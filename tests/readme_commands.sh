#!/bin/sh
# The README's shell commands, read as a user reads them and run in order in
# one shell, in a copy of the sources as a clone holds them, with a file of
# the user's, PROGNAME.EXE, beside them and a home of its own: every one
# ends with 0. A command for a shell is each line of a block that the
# paragraph before it says is for a shell (a paragraph with "shell" that
# ends with ":"), and each "$ " line of a block that shows a run. Each line
# must be one whole command, with nothing after it that a shell reads.
# Then: the user's file is patched and its backup is the file as it was,
# and build/dist/ holds each file of the README's list of what the build
# packs, wherever configure said it is built.
# A command whose program (Wine, Node, man, ...) is not installed is left out
# and said, as is one that names a file of the build that this machine does
# not build; so are
# those with sudo where the tests do not run as root (only root may install
# a package), or where a lorefix package is installed already.
#   readme_commands.sh SOURCE_DIR [WINE_PREFIX]
set -eu
set -f  # the commands' words are split below, never expanded as patterns
source=$1
wine_prefix=${2:-}
work=$(mktemp -d)
copy="$work/sources é"
installed_deb=no
cleanup() {
  [ $installed_deb = no ] || dpkg --purge lorefix >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$copy" "$work/home"
# The home is that of a user who has run Wine once before, and so has a
# prefix in ~/.wine: a copy of the test run's (tests/wine_prefix.sh), its
# files linked but for the registry, which Wine's server writes out again,
# so that wineboot does not run once more here. Without one, Wine makes it
# at the first Wine command, as for a user who never ran Wine.
if [ -n "$wine_prefix" ] && [ -f "$wine_prefix/system.reg" ]; then
  wine_home="$work/home/.wine"
  cp -al "$wine_prefix" "$wine_home" 2>/dev/null || { rm -rf "$wine_home"; cp -a "$wine_prefix" "$wine_home"; }
  set +f
  rm -f "$wine_home"/*.reg
  cp "$wine_prefix"/*.reg "$wine_home/"
  set -f
fi
for item in CMakeLists.txt CMakePresets.json README.md cmake src tests doc tools; do
  cp -R "$source/$item" "$copy/"
done
# The user's file: any file of the program file's size serves.
head -c 17903 /dev/zero | tr '\0' 'x' >"$copy/PROGNAME.EXE"
cp "$copy/PROGNAME.EXE" "$work/original"

awk '
  function flush_para() { if (in_para) { para = text; text = ""; in_para = 0 } }
  /^    / && blank {
    if (!in_block) {
      flush_para()
      in_block = 1
      transcript = (substr($0, 5, 2) == "$ ")
      shell = !transcript && tolower(para) ~ /shell/ && para ~ /:$/
    }
  }
  /^    / && in_block {
    line = substr($0, 5)
    if (transcript && substr(line, 1, 2) == "$ ") print substr(line, 3)
    else if (shell) print line
    blank = 0
    next
  }
  /^$/ { blank = 1; if (in_para) flush_para(); next }
  {
    in_block = 0
    blank = 0
    if (!in_para) { text = ""; in_para = 1 }
    text = (text == "" ? $0 : text " " $0)
  }
' "$source/README.md" >"$work/commands"
count=$(wc -l <"$work/commands")
for expected in "cp PROGNAME.EXE PROGNAME.BAK" "cmake -B build && cmake --build build --parallel && build/lorefix build/EXAMPLE.EXE" \
  "build/lorefix PROGNAME.EXE 123 125" "cmake --install build --prefix ~/.local" "man lorefix" "lorefix PROGNAME.EXE"; do
  grep -qxF "$expected" "$work/commands" || { cat "$work/commands"; echo "the README's shell commands lack: $expected"; exit 1; }
done

# One script, one shell: what a command sets (PATH) holds for the next.
root=no
[ "$(id -u)" = 0 ] && root=yes
# As root the commands install the package, which is the machine's: a test
# run beside another on the same machine waits here for the other's package
# test and README commands (tests/deb_package.sh takes the same lock). The
# commands themselves do not hold it, so that no server they leave running
# keeps it.
if [ $root = yes ] && command -v flock >/dev/null 2>&1; then
  lock=/run/lock
  [ -d "$lock" ] || lock=/tmp
  exec 9>>"$lock/lorefix-package-test.lock"
  flock 9
fi
if dpkg-query -W -f '${Status}' lorefix 2>/dev/null | grep -q installed || [ -e /usr/bin/lorefix ]; then
  root=taken
fi
n=0
{
  echo 'left() { echo "left out: $*" >>"$LEFT"; }'
  while IFS= read -r command; do
    n=$((n + 1))
    line=$command
    case $line in
      sudo\ *)
        [ $root = yes ] || { echo "left \"$n: $command (needs root and no lorefix package)\""; continue; }
        line=${line#sudo }
        ;;
    esac
    # The program the command runs: its first word after any NAME=VALUE.
    program=$(printf '%s\n' "$line" | awk '{ for (i = 1; i <= NF; i++) if ($i !~ /^[A-Za-z_]+=/) { print $i; exit } }')
    # Only another project's program may be missing here; LOREFIX's own
    # must be where the README has put it.
    case $program in
      wine | node | man | iconv | more | apt-get) guard="command -v $program >/dev/null 2>&1" ;;
      *) guard=true ;;
    esac
    case $line in
      "cmake -B build"*) ;;
      *) for word in $line; do
           case $word in build/*) guard="$guard && [ -e $word ]" ;; esac
         done ;;
    esac
    echo "if $guard; then"
    echo "echo \"+ $n\""
    printf '%s\n' "$line"
    echo "status=\$?; [ \$status -eq 0 ] || { echo \"command $n ends with \$status\"; exit 1; }"
    echo "else left \"$n: $command (not here)\"; fi"
  done <"$work/commands"
} >"$work/script.sh"
[ $root = yes ] && installed_deb=yes
: >"$work/left"
# A question (apt-get's "Do you want to continue?") is answered yes.
(cd "$copy" && yes | HOME="$work/home" LEFT="$work/left" MANPAGER=cat PAGER=cat WINEDEBUG= sh "$work/script.sh" \
  >"$work/log" 2>&1 9>&-) || {
  tail -n 40 "$work/log"
  failed=$(sed -n 's/^command \([0-9]*\) ends with.*/\1/p' "$work/log")
  if [ -n "$failed" ]; then
    echo "the README's command fails: $(sed -n "${failed}p" "$work/commands")"
  else
    echo "the README's shell commands stop the shell: a line that is not one whole command"
  fi
  exit 1
}
[ ! -s "$work/left" ] || { echo "not run here:"; cat "$work/left"; }

cmp -s "$copy/PROGNAME.BAK" "$work/original" || { echo "the backup is not the file as it was"; exit 1; }
grep -a -q "New delimeters: {{{{{{{{}}}}}}}}" "$work/log" || { echo "the file was never patched"; exit 1; }
# Each file the README says the build packs is there, where configure said
# that it is built.
names=$(awk '/^The build packs, in `build\/dist\/`:$/ { on = 1; next }
  on && /^\| `/ { split($0, cell, "`"); print cell[2]; next }
  on && /^\|/ { next }
  on && NF { exit }' "$source/README.md")
[ -n "$names" ] || { echo "the README lists nothing that the build packs"; exit 1; }
for name in $names; do
  grep -q -- "^-- $name: " "$work/log" || { echo "configure says nothing of $name"; exit 1; }
  if grep -q -- "^-- $name: built" "$work/log"; then
    [ -f "$copy/build/dist/$name" ] || { echo "configure says $name is built, and the build does not make it"; exit 1; }
  fi
done
echo "the README's $count shell commands run in order, as they stand"
