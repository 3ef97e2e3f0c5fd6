#!/usr/bin/env bash
# Runs a Windows test program under Wine in a throw-away prefix, so that no
# real Wine configuration or credential store is touched. Usage: run_wine.sh WINE PROGRAM.exe
set -euo pipefail
wine=$1 program=$2
prefix=$(mktemp -d /tmp/pelkan-wine.XXXXXX)
server=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$server" ] || server=wineserver
# Wait for the server to write the prefix out before removing it.
trap 'WINEPREFIX="$prefix" "$server" -w 2>/dev/null || true; rm -rf "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
timeout 300 "$wine" "$program"
