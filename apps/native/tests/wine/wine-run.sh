#!/usr/bin/env bash
# Runs Windows test programs under Wine in a throw-away prefix kept in the
# build folder, with HOME, the XDG folders and the temporary folder (where
# the wineserver keeps its socket) there too, and no display.
#   wine-run.sh <folder> setup                       a fresh prefix
#   wine-run.sh <folder> run <placement> <program> [args...]
#   wine-run.sh <folder> shutdown                    ends the prefix's wineserver
# <placement>: system32=<dll> puts the DLL into the system folder as
# webauthn.dll; beside=<dll> puts it only beside a copy of the program;
# none leaves both without one.
set -euo pipefail

folder=$1
command=$2
shift 2

export WINEPREFIX="$folder/prefix"
export WINEDEBUG=-all
# Our webauthn.dll and never Wine's builtin; no Mono or Gecko installers.
export WINEDLLOVERRIDES="webauthn=n;mscoree,mshtml="
export HOME="$folder/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export TMPDIR="$folder/tmp"
unset DISPLAY WAYLAND_DISPLAY

system32="$WINEPREFIX/drive_c/windows/system32"

case "$command" in
  setup)
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$HOME" "$TMPDIR"
    mkdir -p "$HOME" "$TMPDIR"
    wineboot --init
    wineserver --wait
    ;;
  run)
    placement=$1
    program=$2
    shift 2
    rm -f "$system32/webauthn.dll"
    rm -rf "$folder/beside"
    case "$placement" in
      system32=*) cp "${placement#system32=}" "$system32/webauthn.dll" ;;
      beside=*)
        mkdir "$folder/beside"
        cp "$program" "$folder/beside/"
        cp "${placement#beside=}" "$folder/beside/webauthn.dll"
        program="$folder/beside/$(basename "$program")"
        ;;
      none) ;;
      *) echo "wine-run.sh: unknown placement $placement" >&2; exit 2 ;;
    esac
    exec wine "$program" "$@"
    ;;
  shutdown)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "wine-run.sh: unknown command $command" >&2
    exit 2
    ;;
esac
