#!/bin/sh
# The Wine prefix that every user of Wine in the test run starts from, made
# once: wineboot makes it, and the server, left to end by itself, has
# written the registry out when this ends. The Windows suite's shares
# (tests/windows_test.cpp) and the README's commands (tests/readme_commands.sh)
# each run a server of their own on a copy of it, its files linked but for
# those Wine writes again (the registry). As root it is made readable by
# all, since the suite's case for an ordinary user links its files too.
#   wine_prefix.sh WINE WINESERVER WHERE
set -eu
wine=$1
wineserver=$2
where=$3
rm -rf "$where"
[ -n "$wine" ] && [ -n "$wineserver" ] || { echo "wine is not installed: apt-get install wine wine64"; exit 77; }
mkdir -p "$where/home"
(
  export WINEPREFIX="$where/prefix" HOME="$where/home" WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d \
    LC_ALL=C.UTF-8 PATH=/usr/bin:/bin
  "$wine" wineboot -i && "$wineserver" -w
) >"$where/boot.log" 2>&1 </dev/null || { cat "$where/boot.log"; echo "wineboot cannot make a prefix"; exit 1; }
[ -f "$where/prefix/system.reg" ] || { cat "$where/boot.log"; echo "wineboot made no registry"; exit 1; }
[ "$(id -u)" != 0 ] || chmod -R a+rX "$where/prefix"
echo "a Wine prefix for the test run: $where/prefix"
