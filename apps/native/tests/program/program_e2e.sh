#!/usr/bin/env bash
# The real program in a real window on a screen smaller than its configured
# window: it opens, fits the window to the work area, draws the start page,
# runs the one-time clean-up once, and its dump-server role opens no window.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"

fail() { echo "FAIL: $*" >&2; exit 1; }

start() {
  "$program" 2>"$work/stderr-$1" &
  pid=$!
  for _ in $(seq 1 300); do
    if xwininfo -root -tree | grep -q '"Tessavondri": ("tessavondri"'; then return 0; fi
    sleep 0.1
  done
  fail "no window titled Tessavondri appeared"
}

stop() {
  kill "$pid"
  wait "$pid" || true
  pid=
}

start first
# The page and its first commands need a moment after the window maps.
sleep 4
geometry=$(xwininfo -name Tessavondri | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$geometry" = "1280x720" ] || fail "window is $geometry, not fitted to the 1280x720 work area"
import -window root "$work/shot.png"
colours=$(convert "$work/shot.png" -format '%k' info:)
[ "$colours" -gt 8 ] || fail "the screen shows only $colours colours: nothing was drawn"
stop

grep -qx 'legacy cleanup: done' "$work/stderr-first" || fail "first run did not finish the clean-up: $(cat "$work/stderr-first")"
grep -q 'skipping updater plugin registration' "$work/stderr-first" && fail "the shipped configuration skipped the updater"
[ -f "$XDG_DATA_HOME/com.tessavondri.app/legacy-cleanup-v1" ] || fail "no clean-up marker"

start second
sleep 2
stop
grep -q 'legacy cleanup' "$work/stderr-second" && fail "second run repeated the clean-up: $(cat "$work/stderr-second")"

# No display at all: a window would fail, so exit status 0 shows none was opened.
status=0
env -u DISPLAY timeout 30 "$program" "--crash-reporter-server=e2e-probe-$$" || status=$?
[ "$status" -eq 0 ] || fail "dump-server role ended with status $status"
echo "program end to end: ok"
